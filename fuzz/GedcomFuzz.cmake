# The GEDCOM reader's libFuzzer target, for fuzz/CMakeLists.txt:
#   include(GedcomFuzz.cmake)
# after kinlore_store_fuzz is defined (the same sanitizers and options).
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
file(GLOB KINLORE_GEDCOM_SOURCES CONFIGURE_DEPENDS ${KINLORE_SOURCE}/gedcom/*.cpp)
add_library(kinlore_gedcom_fuzz STATIC ${KINLORE_GEDCOM_SOURCES})
target_include_directories(kinlore_gedcom_fuzz PUBLIC ${KINLORE_SOURCE})
target_compile_options(kinlore_gedcom_fuzz PRIVATE -fsanitize=fuzzer-no-link)
target_compile_definitions(kinlore_gedcom_fuzz PRIVATE KINLORE_VERSION="fuzz")
target_link_libraries(kinlore_gedcom_fuzz PUBLIC kinlore_store_fuzz PkgConfig::LIBZIP)

add_executable(GedcomReaderFuzz ${CMAKE_CURRENT_LIST_DIR}/GedcomReaderFuzz.cpp)
target_link_libraries(GedcomReaderFuzz PRIVATE kinlore_gedcom_fuzz)
target_compile_options(GedcomReaderFuzz PRIVATE -fsanitize=fuzzer)
target_link_options(GedcomReaderFuzz PRIVATE -fsanitize=fuzzer ${KINLORE_SANITIZE})

# Importing a GEDZIP file into a new storage folder.
add_executable(GedzipImportFuzz ${CMAKE_CURRENT_LIST_DIR}/GedzipImportFuzz.cpp)
target_link_libraries(GedzipImportFuzz PRIVATE kinlore_gedcom_fuzz)
target_compile_options(GedzipImportFuzz PRIVATE -fsanitize=fuzzer)
target_link_options(GedzipImportFuzz PRIVATE -fsanitize=fuzzer ${KINLORE_SANITIZE})

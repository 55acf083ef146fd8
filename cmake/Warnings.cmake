# The warnings every target is built with. scripts/test (and so CI) builds with
# CMAKE_COMPILE_WARNING_AS_ERROR, so a warning stops the test run; a user's build
# with another compiler, whose new warnings we have not seen, still finishes.
add_compile_options(
  -Wall -Wextra -pedantic
  -Wold-style-cast -Wcast-qual -Wcast-align
  -Woverloaded-virtual -Wnon-virtual-dtor -Wsuggest-override
  -Wshadow -Wmissing-declarations -Wredundant-decls -Wextra-semi
  -Wzero-as-null-pointer-constant -Wundef -Wvla -Wdouble-promotion
  # Two-digit years are the card identifier's format ("%y%m%d-%H%M%S").
  -Wformat=2 -Wno-format-y2k)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wlogical-op -Wduplicated-cond -Wduplicated-branches)
  if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 reports impossible overlaps in inlined std::string copies at -O2 and
    # above (a known false positive of that release); nothing of ours is behind it.
    add_compile_options(-Wno-restrict)
  endif()
endif()

# Qt's strict forms: every text from a char array says its encoding
# (QStringLiteral, QString::fromUtf8, fromStdString), nothing converts back to
# bytes or to a URL without saying how, connections do not narrow, and nothing
# deprecated by the oldest Qt we support is used.
add_compile_definitions(
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY QT_NO_URL_CAST_FROM_STRING
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT QT_NO_FOREACH QT_DISABLE_DEPRECATED_BEFORE=0x060400)

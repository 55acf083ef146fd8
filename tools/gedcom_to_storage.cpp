// Converts a GEDCOM file into a new storage folder whose cards are named by
// the file's cross references (I1, I2, ...), as the benchmarks and the
// comparison with other programs need.
//   gedcom_to_storage FILE.ged STORAGE-FOLDER
#include "gedcom/GedcomImport.h"

#include <exception>
#include <iostream>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: gedcom_to_storage FILE.ged STORAGE-FOLDER\n";
        return 2;
    }
    try {
        gedcom::TImportOptions options;
        options.XrefFolderNames = true;
        const gedcom::TImportReport report = gedcom::ImportGedcom(argv[1], argv[2], options);
        std::cout << report.People << " cards written to " << argv[2] << "\n";
    } catch (const std::exception &error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}

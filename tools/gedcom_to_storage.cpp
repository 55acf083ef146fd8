// Converts a GEDCOM file into a card storage folder: one card per person,
// links both ways.
//   gedcom_to_storage FILE.ged STORAGE-FOLDER
#include "GedcomToStorage.h"

#include <exception>
#include <fstream>
#include <iostream>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: gedcom_to_storage FILE.ged STORAGE-FOLDER\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    try {
        const std::vector<TPersonRecord> records = gedcom::ReadGedcom(in);
        gedcom::WriteStorage(argv[2], records);
        std::cout << records.size() << " cards written to " << argv[2] << "\n";
    } catch (const std::exception &error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}

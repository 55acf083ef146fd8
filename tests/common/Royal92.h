// The European royal houses (3,010 people, heavy pedigree collapse) from the
// test data, imported with the cards named after the file's people (I1, I2, ...).
#pragma once

#include "gedcom/GedcomImport.h"

#include <string>

inline gedcom::TImportReport ImportRoyal92(const std::string &storage)
{
    gedcom::TImportOptions options;
    options.XrefFolderNames = true;
    return gedcom::ImportGedcom(std::string(KINLORE_TEST_DATA) + "/gedcom/royal92.ged", storage, options);
}

// A storage folder of hand-written cards (LF line ends, so any rewrite by the
// store, which writes CR LF, shows in the bytes).
#pragma once

#include "common/TestFolder.h"
#include "store/CardStore.h"

#include <string>

class Family {
public:
    void Card(const std::string &id, const std::string &ini) { folder_.MakeCard(id, ini.c_str()); }
    TPersonRecord Load(const std::string &id) const { return LoadPerson(id, Storage()); }
    std::string Bytes(const std::string &id) const { return TTestFolder::ReadBytes(Storage() + "/" + id + "/person.ini"); }
    bool Rewritten(const std::string &id) const { return Bytes(id).find("\r\n") != std::string::npos; }
    std::string Storage() const { return folder_.Storage(); }
    const TTestFolder &Folder() const { return folder_; }

private:
    TTestFolder folder_;
};

// A fresh folder for one test case. HOME and XDG_DATA_HOME point into it while
// it lives, so the program's options folder and default storage are inside it
// and no test touches the real home folder. Removed again at the end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>

class TTestFolder {
public:
    TTestFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kinlore-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        savedHome_ = Env("HOME");
        savedData_ = Env("XDG_DATA_HOME");
        setenv("HOME", root_.c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        std::filesystem::create_directories(root_ + "/data");
    }
    ~TTestFolder()
    {
        Restore("HOME", savedHome_);
        Restore("XDG_DATA_HOME", savedData_);
        std::error_code ec;
        // Tests may leave read-only files and folders behind: make them writable first.
        for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root_, ec);
    }
    TTestFolder(const TTestFolder &) = delete;
    TTestFolder &operator=(const TTestFolder &) = delete;

    // The folder itself (no trailing separator).
    const std::string &Path() const { return root_; }
    // The options folder the program will use: $XDG_DATA_HOME/kinlore/.
    std::string OptionsFolder() const { return root_ + "/data/kinlore/"; }
    // A storage folder inside the test folder, created on first use.
    std::string Storage() const
    {
        std::string storage = root_ + "/storage";
        std::filesystem::create_directories(storage);
        return storage;
    }

    // Creates a card folder, with person.ini holding the given bytes unless null.
    std::string MakeCard(const std::string &identifier, const char *personIni = nullptr) const
    {
        std::string folder = Storage() + "/" + identifier;
        std::filesystem::create_directories(folder);
        if (personIni)
            WriteBytes(folder + "/person.ini", personIni);
        return folder;
    }

    static void WriteBytes(const std::string &path, std::string_view bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            throw std::runtime_error("cannot write " + path);
    }
    static std::string ReadBytes(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    static std::string Env(const char *name)
    {
        const char *v = std::getenv(name);
        return v ? v : std::string("\x01unset");
    }
    static void Restore(const char *name, const std::string &value)
    {
        if (value == "\x01unset")
            unsetenv(name);
        else
            setenv(name, value.c_str(), 1);
    }

    std::string root_;
    std::string savedHome_;
    std::string savedData_;
};

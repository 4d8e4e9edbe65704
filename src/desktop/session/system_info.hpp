// `TcSystem`: where the program runs: its own file and folder, the user and
// the computer, the system's folders (the XDG folders of the user), a few
// metrics of the screen and the local IPv4 addresses; it also makes
// temporary files. One instance per program, made on first use.
#pragma once

#include <string>
#include <vector>

namespace vor {

class TcSystem {
public:
    TcSystem();
    const std::string& ExeFile() const noexcept { return fExeFile; }
    //! With a trailing separator.
    const std::string& ExeFolder() const noexcept { return fExeFolder; }
    const std::string& ExeName() const noexcept { return fExeName; }
    //! With the dot ("" without one).
    const std::string& ExeExtension() const noexcept { return fExeExtension; }
    //! Upper case; a written value is stored upper case.
    const std::string& Username() const noexcept { return fUsername; }
    void SetUsername(const std::string& aValue);
    const std::string& Computername() const noexcept { return fComputername; }
    const std::string& OSVersion() const noexcept { return fOSVersion; }
    //! The folders, each with a trailing separator: the system's data
    //! folders, the programs' folder, the temporary folder and the user's
    //! application data (XDG_CONFIG_HOME, else ~/.config).
    const std::string& WindowsFolder() const noexcept { return fWindowsFolder; }
    const std::string& SystemFolder() const noexcept { return fSystemFolder; }
    const std::string& ProgramFilesFolder() const noexcept { return fProgramFilesFolder; }
    const std::string& TempFolder() const noexcept { return fTempFolder; }
    const std::string& ApplicationDataFolder() const noexcept { return fApplicationDataFolder; }
    int VerticalScrollbarHeight() const;
    int HorizontalScrollbarWidth() const;
    int MenubarHeight() const;
    //! A new empty file in `TempFolder` whose name starts with the prefix.
    std::string GetTempFile(const std::string& aPrefix) const;
    //! The IPv4 addresses of the local host name, dotted, as resolved.
    std::vector<std::string> GetIPAdresses() const;

private:
    std::string fExeFile, fExeFolder, fExeName, fExeExtension, fUsername, fComputername, fOSVersion;
    std::string fWindowsFolder, fSystemFolder, fProgramFilesFolder, fTempFolder, fApplicationDataFolder;
};

TcSystem& System();

} // namespace vor

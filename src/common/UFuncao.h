#pragma once

// Shared helpers without windows: the version text, the e-mail syntax check, the key generator
// and the settings globals. The window helpers are in UFuncaoForms.h.

#include <QString>
#include <memory>

#include "platform/ini/inifile.h"

// Directory of the running executable, ending with the path separator; empty until the main
// window is shown.
extern QString CaminhoEXE;
// The settings file opcoes.txt of the settings folder; absent until the main window is shown.
extern std::unique_ptr<ini::IniFile> ArqIni;

// The directory of the running executable, ending with the path separator (the one a test set
// with SetExecutableDir, if any).
QString ExecutableDir();

// The folders where opcoes.txt is looked for, in this order, each ending with the path separator
// (an empty one is skipped): beside the executable, so that a copy run from a folder keeps its
// settings there; the per-user folder ($XDG_CONFIG_HOME/orvo, by default ~/.config/orvo); and
// the system folder /etc/orvo.
struct SettingsPlaces {
  QString executable;
  QString user;
  QString system;
};
SettingsPlaces DefaultSettingsPlaces();
// The places in force: the default ones unless a test set others.
SettingsPlaces CurrentSettingsPlaces();
// Tests: look only in `places`. SetExecutableDir(dir) looks in `dir` alone (an empty `dir` goes
// back to the default places), so that no settings of the machine's user reach a test.
void SetSettingsPlaces(const SettingsPlaces& places);
void SetExecutableDir(const QString& dir);

// The first place that holds opcoes.txt; empty when none does.
QString FindSettingsDir();
// The settings folder, where opcoes.txt, servicos.txt and the layout files are: the first place
// that holds opcoes.txt, or the executable's folder when none does.
QString SettingsDir();

// A layout file (<FormName>_conf.afa) is read from the settings folder and written there while
// that folder can be written. Otherwise it is written to the per-user folder, which then takes
// precedence for reading: the first write there starts from a copy of the settings folder's
// file, so that nothing it held is lost.
enum class FileUse { Read, Write };
// The layout file to read or to write. For writing, the per-user folder is created when it is
// used, and the copy made; a failure there shows when the file is written.
QString LayoutFilePath(const QString& formName, FileUse use);

// Where the programs keep data of this user: $XDG_DATA_HOME/orvo (by default
// ~/.local/share/orvo), ending with the path separator.
QString UserDataDir();
// True when the programs run from where a package puts them (a usr/bin folder, or any folder
// this user cannot write): then settings and databases go to the user's folders, never beside
// the programs.
bool RunningInstalled();

// The part of the decimal text of n + 100 that starts at its character number s (counting from
// 1), at most two characters long.
QString VersionPart(int n, int s);
// "major.minor.release" as the caption shows it: 1.0.0 gives 1.00.00.
QString VersionText(int major, int minor, int release);
// The version text of this program.
QString GetBuildInfo();

// True when the text is acceptable as an e-mail address: after its first "@" (which may not be
// its first character) at least two characters precede the first ".".
bool ValidarEMail(const QString& aStr);

// Advances the named generator by one and returns its new value as decimal text. The name must
// come from the program's own code; anything but a plain identifier is refused.
QString GerarID(const QString& varGenerator);

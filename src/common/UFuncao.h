#pragma once

// Shared helpers without windows: the version text, the e-mail syntax check, the key generator
// and the settings globals. The window helpers are in UFuncaoForms.h.

#include <QString>
#include <memory>

#include "platform/ini/inifile.h"

// Directory of the running executable, ending with the path separator; empty until the main
// window is shown.
extern QString CaminhoEXE;
// The settings file opcoes.txt beside the executable; absent until the main window is shown.
extern std::unique_ptr<ini::IniFile> ArqIni;

// The directory of the running executable, ending with the path separator: where opcoes.txt,
// servicos.txt and the layout files live. Tests point it at a folder of their own.
QString ExecutableDir();
void SetExecutableDir(const QString& dir);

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

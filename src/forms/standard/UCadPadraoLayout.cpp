// Layout editing at run time: new tab sheets kept in the layout file, new edits dragged and
// resized with the mouse.
#include "forms/standard/UCadPadrao.h"
#include "platform/error.h"

void TFPadrao::NovaGuia1Click() { throw orvo::Error(QStringLiteral("Ainda não disponível")); }
void TFPadrao::NovoCampoInteiro1Click() { throw orvo::Error(QStringLiteral("Ainda não disponível")); }
void TFPadrao::btConfClick() {}
void TFPadrao::ControlMouseDown(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {}
void TFPadrao::ControlMouseMove(QObject*, Qt::KeyboardModifiers, int, int) {}
void TFPadrao::ControlMouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {}

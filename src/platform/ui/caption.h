#pragma once

#include <QString>

namespace ui {

// A control of this layer whose text is a caption of its own (window, panel, tab sheet...), so
// that ui::Text / ui::SetText reach it without knowing its class.
class Captioned {
 public:
  virtual ~Captioned() = default;
  virtual QString Caption() const = 0;
  virtual void SetCaption(const QString& caption) = 0;
};

}  // namespace ui

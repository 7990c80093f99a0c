/*
 * Checks the component registry of ui::Form and its helpers. Components are listed in creation
 * order and found by name without regard to case. Duplicate names are refused by Create and
 * SetName. Ownership is separate from the widget parent and can move to another owner. Freed
 * components drop out of the registry, and the owner frees those it still holds. The tests also
 * cover tags, the text helpers and the ASCII string helpers.
 */
#include <gtest/gtest.h>

#include <QPointer>

#include "platform/error.h"
#include "platform/ui/ui.h"

namespace {

TEST(Components, KeptInCreationOrderAndFoundIgnoringCase) {
  ui::Form form;
  auto* panel = form.Create<ui::Panel>("pnTop", &form);
  auto* button = form.Create<ui::BitBtn>("btNovo", panel);
  // A component created with no parent is still owned and counted.
  auto* query = form.Create<QObject>("quNav");
  ASSERT_EQ(form.Components().size(), 3);
  EXPECT_EQ(form.Components(), (QList<QObject*>{panel, button, query}));
  EXPECT_EQ(form.FindComponent("BTNOVO"), button);
  EXPECT_EQ(form.FindComponent("btnovo"), button);
  EXPECT_EQ(form.FindComponent("btNovo2"), nullptr);
  // An empty name finds nothing.
  EXPECT_EQ(form.FindComponent(""), nullptr);
}

TEST(Components, ADuplicateNameIsRefused) {
  ui::Form form;
  auto* first = form.Create<ui::Label>("Label1", &form);
  // Names compare without case, so LABEL1 clashes with Label1, and the refused component is not
  // added.
  EXPECT_THROW(form.Create<ui::Label>("LABEL1", &form), orvo::Error);
  EXPECT_EQ(form.Components().size(), 1);
  auto* other = form.Create<ui::Label>("Label2", &form);
  // SetName applies the same check and leaves the old name in place when it refuses.
  EXPECT_THROW(ui::SetName(other, "label1"), orvo::Error);
  EXPECT_EQ(other->objectName(), "Label2");

  // A name changed past the check is found under the new name only; a name two components share
  // finds the first created, and the other once the first is renamed or gone.
  other->setObjectName("Rotulo");
  // setObjectName skips the duplicate check, yet lookup follows the current name.
  EXPECT_EQ(form.FindComponent("rotulo"), other);
  EXPECT_EQ(form.FindComponent("Label2"), nullptr);
  // Two components now share the name label1 in different case.
  other->setObjectName("label1");
  EXPECT_EQ(form.FindComponent("Label1"), first);
  delete first;
  // With the first one freed, the shared name finds the remaining one.
  EXPECT_EQ(form.FindComponent("Label1"), other);
  ui::SetName(other, "Label9");
  EXPECT_EQ(form.FindComponent("Label9"), other);
  EXPECT_EQ(form.FindComponent("Label1"), nullptr);
  // Given to another owner, it is that owner's to find.
  ui::Form second;
  // AddComponent moves ownership, so the former owner no longer finds it, even after a rename.
  second.AddComponent(other);
  EXPECT_EQ(form.FindComponent("Label9"), nullptr);
  EXPECT_EQ(second.FindComponent("LABEL9"), other);
  other->setObjectName("Label8");
  EXPECT_EQ(form.FindComponent("Label8"), nullptr);
  EXPECT_EQ(second.FindComponent("Label8"), other);
}

TEST(Components, OwnerIsNotParent) {
  ui::Form form;
  auto* pages = form.Create<ui::PageControl>("pgGeral", &form);
  auto* sheet = pages->Create<ui::TabSheet>("tbs01");
  sheet->SetPageControl(pages);
  // Created through the page control, so the page control owns it even while it is shown inside
  // the form.
  EXPECT_EQ(form.FindComponent("tbs01"), nullptr);  // owned by the page control
  EXPECT_EQ(pages->FindComponent("TBS01"), sheet);
  EXPECT_TRUE(pages->isAncestorOf(sheet));  // while shown on it
}

TEST(Components, FreedWithTheirOwnerAndForgottenWhenFreedFirst) {
  QPointer<QObject> parentless;
  QPointer<ui::Label> label;
  {
    ui::Form form;
    parentless = form.Create<QObject>("quSolta");
    label = form.Create<ui::Label>("Label1", &form);
    // Freeing a component before its owner removes it from Components() and from lookup.
    delete label.data();
    EXPECT_EQ(form.Components().size(), 1);
    EXPECT_EQ(form.FindComponent("Label1"), nullptr);
  }
  // The parentless component is freed with the form that owned it.
  EXPECT_TRUE(parentless.isNull());
}

TEST(Components, TagAndText) {
  ui::Form form;
  auto* sheet = new ui::TabSheet;
  auto* pages = form.Create<ui::PageControl>("pg", &form);
  sheet->SetPageControl(pages);
  // A component's tag starts at 0.
  EXPECT_EQ(ui::Tag(sheet), 0);
  ui::SetTag(sheet, 3);
  EXPECT_EQ(ui::Tag(sheet), 3);

  // On a tab sheet, the text is its page control's tab caption.
  EXPECT_TRUE(ui::SetText(sheet, "Dados Gerais"));
  EXPECT_EQ(pages->TabText(0), "Dados Gerais");
  auto* panel = form.Create<ui::Panel>("pn", &form);
  EXPECT_TRUE(ui::SetText(panel, "Título"));
  EXPECT_EQ(ui::Text(panel), "Título");
  EXPECT_TRUE(ui::SetText(&form, "Janela"));
  EXPECT_EQ(form.windowTitle(), "Janela");
  QObject plain;
  // An object with no text: HasText is false and SetText refuses.
  EXPECT_FALSE(ui::HasText(&plain));
  EXPECT_FALSE(ui::SetText(&plain, "x"));
}

TEST(Components, AsciiHelpers) {
  // Only ASCII letters change case, so the accented letter stays as it was.
  EXPECT_EQ(ui::UpperAscii("fCadUsuário"), "FCADUSUáRIO");
  EXPECT_TRUE(ui::StartsWithAscii("BTNOVOx", "btNovo"));
  // The prefix compares without case, and a string shorter than the prefix never matches.
  EXPECT_FALSE(ui::StartsWithAscii("btNov", "btNovo"));
}

}  // namespace

// Other desks: the record on display follows what other programs on the same server save. The
// table's trigger posts "<table>:<key>" when a row is changed and "<table>:<key>:EXCLUIDO" when it
// is deleted, as its transaction commits; the window listens for those two names of the record it
// shows, on the connection's event listener (which does nothing on the embedded engine: no other
// program can have the database open there).
#include <QApplication>
#include <QTimer>

#include "forms/standard/UCadPadrao.h"
#include "forms/standard/padraosql.h"
#include "platform/db/events.h"

namespace {
const QString kDeleted = QStringLiteral(":EXCLUIDO");
}  // namespace

void TFPadrao::WatchOtherDesks() {
  listener_ = db::EventListener::Of(Conexao);
  if (!listener_ || !QUPai) return;
  connect(listener_, &db::EventListener::Posted, this,
          [this](const QStringList& names) { ui::Guard([&] { OtherDesksPosted(names); }); });
  // Posts made while the server was out of reach were not received: read the record again.
  connect(listener_, &db::EventListener::Listening, this, [this](const QStringList&, bool again) {
    if (!again || watchedKey_.isEmpty()) return;
    ownPosts_ = 0;
    if (elsewhere_ == Elsewhere::None) elsewhere_ = Elsewhere::Changed;
    ui::Guard([this] { FollowOtherDesks(); });
  });
  connect(QUPai, &db::DataSet::recordChanged, this, [this] { WatchRecord(); });
  connect(QUPai, &db::DataSet::stateChanged, this, [this] { WatchRecord(); });
  connect(QUPai, &db::DataSet::structureChanged, this, [this] { WatchRecord(); });
  WatchRecord();
}

void TFPadrao::WatchRecord() {
  if (!listener_ || !QUPai) return;
  // While a new record is typed, the record shown before stays watched: Cancel goes back to it.
  if (QUPai->state() == db::DataSet::State::Insert) return;
  const QString key = KeyText();
  if (key == watchedKey_) return;
  watchedKey_ = key;
  ownPosts_ = 0;
  elsewhere_ = Elsewhere::None;
  const QString name = TableName + ':' + key;
  listener_->Listen(key.isEmpty() ? QStringList() : QStringList{name, name + kDeleted});
}

void TFPadrao::OtherDesksPosted(const QStringList& names) {
  if (watchedKey_.isEmpty()) return;
  const QString changed = TableName + ':' + watchedKey_;
  for (const QString& name : names) {
    // Names of a record shown before are late news of a registration that was replaced.
    if (name == changed + kDeleted) {
      elsewhere_ = Elsewhere::Deleted;
    } else if (name == changed) {
      if (ownPosts_ > 0)
        --ownPosts_;  // this desk's own save
      else if (elsewhere_ == Elsewhere::None)
        elsewhere_ = Elsewhere::Changed;
    }
  }
  FollowOtherDesks();
}

void TFPadrao::SavedHere(bool changed) {
  elsewhere_ = Elsewhere::None;
  if (changed) ++ownPosts_;
}

void TFPadrao::FollowOtherDesks() {
  if (elsewhere_ == Elsewhere::None || !QUPai) return;
  // News that comes while a handler of this program waits for the server (the windows' wait lets
  // queued calls run): the connection takes no other statement meanwhile, so it is followed once
  // that wait is over.
  if (Conexao && Conexao->Waiting()) {
    QTimer::singleShot(200, this, [this] { ui::Guard([this] { FollowOtherDesks(); }); });
    return;
  }
  if (!InBrowseMode()) {
    // The record being changed: say so at once; Save will be refused, and what was typed stays.
    // A new record being typed is not the one watched: the news waits for Cancel.
    if (QUPai->state() == db::DataSet::State::Edit) ShowEditNotice();
    return;
  }
  // A message box or dialog of the window's is open (a handler is waiting for the operator, the
  // confirmation of a deletion, say): the record must not change under it. Done when the window
  // is active again.
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this) return;
  const Elsewhere what = elsewhere_;
  elsewhere_ = Elsewhere::None;
  const QString key = watchedKey_;
  if (what == Elsewhere::Changed) {
    QUPai->CommandText = padraosql::RecordByKey(TableName, ChaveTable);
    QUPai->ParamByName(QStringLiteral("Chave")).SetAsVariant(key);
    QUPai->Refresh();
    if (!QUPai->IsEmpty()) {
      CarregarLabInfo();
      return;
    }
  }
  // Deleted: on to the next record, or the previous one at the end, with a note.
  QString vMin, vMax;
  GetMinMax(vMin, vMax);
  QString to = KeyBeside(key, true);
  if (to.isEmpty()) to = KeyBeside(key, false);
  IrProReg(to);
  AposMover(-1, vMin, vMax);
  QString note = QStringLiteral("%1 excluído por outro usuário").arg(key);
  if (!Descricao.isEmpty()) note = Descricao + ' ' + note;
  const QString line = QUPai->IsEmpty() ? note : note + QStringLiteral(" · ") + LabInfo->Caption();
  LabInfo->SetCaption(line);
  LabInfo->setToolTip(line);
}

void TFPadrao::ShowEditNotice() {
  LabAviso->SetCaption(elsewhere_ == Elsewhere::Deleted
                           ? QStringLiteral("Este registro foi excluído por outro usuário; Salvar será recusado.")
                           : QStringLiteral("Este registro foi alterado por outro usuário; Salvar será recusado."));
  LabAviso->setToolTip(LabAviso->Caption());
  LabAviso->setVisible(true);
}

void TFPadrao::changeEvent(QEvent* event) {
  ui::Form::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && elsewhere_ != Elsewhere::None)
    ui::Guard([this] { FollowOtherDesks(); });
}

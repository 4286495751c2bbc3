#include "window/widgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QToolButton>

#include "helpers/libcovid19.h"

namespace {

void ApplyFont(QWidget* w) {
    const QVariant px = w->property("fontPx");
    const QVariant bold = w->property("fontBold");
    if (!px.isValid() && !bold.isValid()) return;
    QFont f = w->font();
    if (px.isValid()) {
        if (px.toInt() > 0) {
            f.setPixelSize(px.toInt());
        } else {
            // The standard look, set explicitly so that the parent's font is not inherited.
            const QFont standard = QApplication::font(w);
            f.setFamily(standard.family());
            if (standard.pixelSize() > 0)
                f.setPixelSize(standard.pixelSize());
            else
                f.setPointSizeF(standard.pointSizeF());
            f.setBold(standard.bold());
        }
    }
    if (bold.isValid()) f.setBold(bold.toBool());
    w->setFont(f);
}

}  // namespace

void ApplyFonts(QWidget* root) {
    ApplyFont(root);
    for (QWidget* w : root->findChildren<QWidget*>()) ApplyFont(w);
}

void SetRadioChecked(QRadioButton* button, bool checked) {
    if (!button || button->isChecked() == checked) return;
    if (checked) {
        button->setChecked(true);
        return;
    }
    // An exclusive group (or auto-exclusive siblings) refuses to leave no button selected.
    QButtonGroup* group = button->group();
    const bool groupExclusive = group && group->exclusive();
    const bool autoExclusive = button->autoExclusive();
    if (groupExclusive) group->setExclusive(false);
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(autoExclusive);
    if (groupExclusive) group->setExclusive(true);
}

QList<QWidget*> ControlsWithTag(QWidget* root, int tag) {
    QList<QWidget*> result;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const QVariant v = w->property("tag");
        if (v.isValid() && v.toInt() == tag) result.append(w);
    }
    return result;
}

// ---- TDateEdit ----

TDateEdit::TDateEdit(QWidget* parent)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_button(new QToolButton(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    m_edit->setObjectName(QStringLiteral("qt_dateedit_text"));
    m_button->setObjectName(QStringLiteral("qt_dateedit_button"));
    m_button->setArrowType(Qt::DownArrow);
    m_button->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(m_edit);
    setFocusPolicy(Qt::StrongFocus);
    connect(m_button, &QToolButton::clicked, this, &TDateEdit::openCalendar);
    // A typed text that reads as a date moves the date with it.
    connect(m_edit, &QLineEdit::editingFinished, this, [this] {
        QDateTime dt;
        if (TextToDateTime(m_edit->text(), dt)) m_date = dt.date();
    });
}

QString TDateEdit::text() const { return m_edit->text(); }

void TDateEdit::setText(const QString& text) {
    m_edit->setText(text);
    QDateTime dt;
    if (!text.isEmpty() && TextToDateTime(text, dt)) m_date = dt.date();
}

void TDateEdit::setDate(const QDate& date) {
    m_date = date;
    m_edit->setText(date.isValid() ? date.toString(ShortDateFormat()) : QString());
}

void TDateEdit::openCalendar() {
    auto* calendar = new QCalendarWidget(this);
    calendar->setWindowFlags(Qt::Popup);
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    calendar->setSelectedDate(m_date.isValid() ? m_date : QDate::currentDate());
    connect(calendar, &QCalendarWidget::clicked, this, [this, calendar](const QDate& d) {
        setDate(d);
        calendar->close();
        emit datePicked(d);
    });
    connect(calendar, &QCalendarWidget::activated, this, [this, calendar](const QDate& d) {
        setDate(d);
        calendar->close();
        emit datePicked(d);
    });
    calendar->adjustSize();
    calendar->move(mapToGlobal(QPoint(0, height())));
    calendar->show();
}

// ---- TMemo ----

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {}

namespace {
// Room left for typed text, counting the selection that the typing replaces.
int RoomLeft(const QPlainTextEdit* memo, int maxTyped) {
    const int selected = memo->textCursor().selectedText().size();
    return maxTyped - (memo->toPlainText().size() - selected);
}
}  // namespace

void TMemo::keyPressEvent(QKeyEvent* event) {
    QString typed = event->text();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) typed = QStringLiteral("\n");
    const bool printable = !typed.isEmpty() && !(event->modifiers() & Qt::ControlModifier) &&
                           typed.at(0).unicode() >= 32;
    const bool inserts = printable || typed == QStringLiteral("\n");
    if (inserts && RoomLeft(this, m_maxTyped) < typed.size()) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TMemo::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText()) return;
    const int room = RoomLeft(this, m_maxTyped);
    if (room <= 0) return;
    insertPlainText(source->text().left(room));
}

void ShowText(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    edit->setCursorPosition(0);
}

#include "window/widgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QDateTime>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QToolButton>

#include "checks/dates.h"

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

bool IsTypedNonDigit(const QKeyEvent* event) {
    const QString typed = event->text();
    if (typed.isEmpty() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return false;
    const QChar c = typed.at(0);
    if (c.unicode() < 32 || c.unicode() == 127) return false;  // Backspace, Tab, Enter: no typed text
    return !(c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

void AppendDateSlash(QLineEdit* edit) {
    const int length = edit->text().size();
    if (length != 2 && length != 5) return;
    edit->setText(edit->text() + QLatin1Char('/'));
    edit->deselect();
    edit->setCursorPosition(edit->text().size());
}

// ---- TDateEdit ----

namespace {
constexpr int kDateLength = 10;  // dd/mm/yyyy

// What the birth date takes: the whole dd/mm/yyyy (a two-digit year is no date).
bool ReadsAsDate(const QString& text, QDate& date) {
    return text.trimmed().size() >= kDateLength && TextToDate(text, date);
}
}  // namespace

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
    m_button->setAccessibleName(QStringLiteral("Abrir calendário"));
    setFocusProxy(m_edit);
    setFocusPolicy(Qt::StrongFocus);
    m_edit->installEventFilter(this);
    connect(m_button, &QToolButton::clicked, this, &TDateEdit::openCalendar);
}

QString TDateEdit::text() const { return m_edit->text(); }

QCalendarWidget* TDateEdit::calendar() const { return m_calendar; }

void TDateEdit::setText(const QString& text) {
    m_edit->setText(text);
    m_settled = text;
    QDateTime dt;
    if (!text.isEmpty() && TextToDateTime(text, dt)) m_date = dt.date();
}

void TDateEdit::setDate(const QDate& date) {
    m_date = date;
    m_edit->setText(date.isValid() ? date.toString(ShortDateFormat()) : QString());
    m_settled = m_edit->text();
}

// A typed date is written as a picked one; a blank text is no date. A typed
// non-date stays as it is: erasing it would lose what the physician typed, and
// the window tells him when he leaves the field.
void TDateEdit::settleTypedText() {
    const QString typed = m_edit->text();
    if (typed == m_settled) return;
    QDate read;
    if (typed.trimmed().isEmpty()) {
        m_edit->setText(QString());  // no date; the date value stays, as after a clear
        m_settled.clear();
    } else if (ReadsAsDate(typed, read)) {
        setDate(read);
    }
}

bool TDateEdit::typedNonDate() const {
    const QString text = m_edit->text();
    if (text == m_settled || text.trimmed().isEmpty()) return false;
    QDate read;
    return !ReadsAsDate(text, read);
}

void TDateEdit::pick(const QDate& date) {
    setDate(date);
    if (m_calendar) m_calendar->close();
    emit datePicked(date);
}

void TDateEdit::openCalendar() {
    if (m_calendar && m_calendar->isVisible()) return;
    settleTypedText();  // the calendar opens on the date the text shows
    auto* calendar = new QCalendarWidget(this);
    m_calendar = calendar;
    calendar->setWindowFlags(Qt::Popup);
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    // Month and weekday names and the first day of the week as the program's
    // dates are: Brazilian, whatever the desktop's language.
    calendar->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    calendar->setSelectedDate(m_date.isValid() ? m_date : QDate::currentDate());
    connect(calendar, &QCalendarWidget::clicked, this, &TDateEdit::pick);
    connect(calendar, &QCalendarWidget::activated, this, &TDateEdit::pick);
    calendar->adjustSize();
    calendar->move(mapToGlobal(QPoint(0, height())));
    calendar->show();
    calendar->setFocus(Qt::PopupFocusReason);
}

void TDateEdit::passOnAccessibleNames() {
    const QString name = accessibleName();
    if (name.isEmpty()) return;
    m_edit->setAccessibleName(name);
    m_edit->setAccessibleDescription(accessibleDescription());
    m_button->setAccessibleName(QStringLiteral("Abrir calendário de ") + name);
}

bool TDateEdit::event(QEvent* event) {
    if (event->type() == QEvent::Polish || event->type() == QEvent::Show) passOnAccessibleNames();
    return QWidget::event(event);
}

bool TDateEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_edit) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool altDown = key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier);
        if (altDown || (key->key() == Qt::Key_F4 && key->modifiers() == Qt::NoModifier)) {
            openCalendar();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) settleTypedText();
        if (IsTypedNonDigit(key)) return true;
        // At most dd/mm/yyyy is typed; text a load put in is not cut.
        const bool typesDigit = !key->text().isEmpty() && key->text().at(0).isDigit() &&
                                !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (typesDigit && m_edit->text().size() - m_edit->selectedText().size() >= kDateLength) return true;
        break;
    }
    case QEvent::KeyRelease:
        if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) AppendDateSlash(m_edit);
        break;
    case QEvent::FocusIn:
        passOnAccessibleNames();
        break;
    case QEvent::FocusOut: {
        // The calendar or a message window taking the focus is not the user leaving.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) settleTypedText();
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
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

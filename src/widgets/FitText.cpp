#include "widgets/FitText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

constexpr const char *DesignSize = "veloraDesignPointSize";

// The font's design size, remembered the first time, so shrinking never
// compounds and a shorter text grows back to it.
double designSize(QWidget *w)
{
    const QVariant kept = w->property(DesignSize);
    if (kept.isValid())
        return kept.toDouble();
    const double size = w->font().pointSizeF() > 0 ? w->font().pointSizeF() : 10.0;
    w->setProperty(DesignSize, size);
    return size;
}

// The largest size from the design size down to the floor at which the text
// fits the room; the floor when nothing does.
double fittingSize(QWidget *w, const QString &text, int room, int floor, bool wraps, int height)
{
    QFont font = w->font();
    double size = designSize(w);
    for (; size > floor; size -= 0.5) {
        font.setPointSizeF(size);
        const QFontMetrics metrics(font);
        if (!wraps) {
            if (metrics.horizontalAdvance(text) <= room)
                return size;
        } else {
            const QRect needed = metrics.boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, text);
            if (needed.height() <= height)
                return size;
        }
    }
    return floor;
}

void fitLabel(QLabel *label, int floor)
{
    const QString text = label->text();
    const QRect room = label->contentsRect();
    const int margins = 2 * label->margin() + 4;
    const double size = text.isEmpty()
        ? designSize(label)
        : fittingSize(label, text, room.width() - margins, floor, label->wordWrap(), room.height() - margins);
    if (!qFuzzyCompare(label->font().pointSizeF(), size)) {
        QFont font = label->font();
        font.setPointSizeF(size);
        label->setFont(font);
    }
    // Shrunk, or at the floor and maybe still too long: the whole text is on the tool tip.
    const bool whole = qFuzzyCompare(size, designSize(label)) && size > floor;
    label->setToolTip(whole ? QString() : text);
}

void fitBox(QLineEdit *box, int floor)
{
    const QString text = box->text();
    QStyleOptionFrame option;
    option.initFrom(box);
    const int room = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box).width() - 6;
    const double size = text.isEmpty() ? designSize(box) : fittingSize(box, text, room, floor, false, 0);
    if (!qFuzzyCompare(box->font().pointSizeF(), size)) {
        QFont font = box->font();
        font.setPointSizeF(size);
        box->setFont(font);
    }
    const bool cut = QFontMetrics(box->font()).horizontalAdvance(text) > room;
    box->setToolTip(cut || !qFuzzyCompare(size, designSize(box)) ? text : QString());
}

class Refit : public QObject
{
public:
    Refit(QWidget *w, int floor) : QObject(w), m_floor(floor) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            if (auto *label = qobject_cast<QLabel *>(watched))
                fitLabel(label, m_floor);
            else if (auto *box = qobject_cast<QLineEdit *>(watched))
                fitBox(box, m_floor);
        }
        return false;
    }

private:
    int m_floor;
};

} // namespace

namespace FitText {

void install(QLabel *label, int floorPoints)
{
    designSize(label);
    label->setProperty("veloraFitFloor", floorPoints);
    label->installEventFilter(new Refit(label, floorPoints));
    fitLabel(label, floorPoints);
}

void keepStartInView(QLineEdit *box)
{
    // Typing (textEdited comes just before textChanged) keeps its cursor;
    // only a text the program put there is shown from its start.
    QObject::connect(box, &QLineEdit::textEdited, box, [box] { box->setProperty("veloraTyped", true); });
    QObject::connect(box, &QLineEdit::textChanged, box, [box] {
        if (box->property("veloraTyped").toBool()) {
            box->setProperty("veloraTyped", false);
            return;
        }
        if (!box->hasFocus())
            box->setCursorPosition(0);
    });
    QObject::connect(box, &QLineEdit::editingFinished, box, [box] { box->setCursorPosition(0); });
}

void setText(QLabel *label, const QString &text)
{
    label->setText(text);
    const QVariant floor = label->property("veloraFitFloor");
    fitLabel(label, floor.isValid() ? floor.toInt() : FloorPoints);
}

void install(QLineEdit *box, int floorPoints)
{
    designSize(box);
    box->installEventFilter(new Refit(box, floorPoints));
    QObject::connect(box, &QLineEdit::textChanged, box, [box, floorPoints] { fitBox(box, floorPoints); });
    keepStartInView(box);
    fitBox(box, floorPoints);
}

} // namespace FitText

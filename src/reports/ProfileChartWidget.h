#pragma once

#include <QWidget>

#include <functional>

class QPainter;

// The surface a profile window draws its chart on. The chart is designed in
// twips, so the painter handed to the drawing function is scaled to make
// one unit one twip (15 twips to a pixel, as every window is placed).
class ProfileChartWidget : public QWidget
{
    Q_OBJECT
public:
    using Draw = std::function<void(QPainter &)>;

    explicit ProfileChartWidget(Draw draw, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Draw m_draw;
};

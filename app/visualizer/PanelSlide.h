// Side panels that slide in from one edge of their own frame and slide out toward it: the
// function chooser, the output panel, the left tool panel and the stop-motion strip. A panel's
// shown or hidden state changes at once (the rules that read it never see a half state); only
// the picture moves, clipped to the panel's frame. Showing a shown panel or hiding a hidden
// one does nothing.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

#include <map>

class QVariantAnimation;
class QWidget;

namespace visualizer {

enum class SlideEdge { Left, Right, Top, Bottom };

// Where the panel's picture stands, inside its frame, `hidden` of the way (0 in place, 1 fully
// outside past the edge), and the part of the frame it covers then (the clip).
struct SlideStep {
    QPoint offset;
    QRect visible; // the part still inside the frame, in the moved picture's coordinates
};
SlideStep slideStep(const QSize& size, SlideEdge edge, double hidden);

class PanelSlide : public QObject {
    Q_OBJECT
public:
    explicit PanelSlide(QObject* parent = nullptr) : QObject(parent) {}
    ~PanelSlide() override;

    void show(QWidget* panel, SlideEdge edge, int ms);
    void hide(QWidget* panel, SlideEdge edge, int ms);
    bool sliding(QWidget* panel) const;
    // Ends every slide at once, each panel in its final place (tests, closing).
    void finishAll();

private:
    struct Slide {
        QPointer<QWidget> panel;
        QPointer<QWidget> ghost; // the picture of a panel sliding out
        QPointer<QVariantAnimation> animation;
        QPoint home; // the panel's place
    };
    void stop(QWidget* panel);
    void start(QWidget* panel, QWidget* moving, SlideEdge edge, int ms, bool in, QPoint home);

    std::map<QWidget*, Slide> slides_;
};

} // namespace visualizer

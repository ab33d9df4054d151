#pragma once
// The class library's form: a top-level window with a single border, an optional menu
// bar and a client area whose controls sit at fixed positions. Forms are shown over
// the screen's work area, as a handheld's shell shows them.

#include <QMainWindow>

class QEventLoop;

namespace platform {

inline constexpr int mrNone = 0;
inline constexpr int mrOK = 1;

class TForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    // The creation and destruction handlers; the application calls the first once the
    // form's variable is set, the destructor of each form calls the second.
    virtual void FormCreateEvent() {}

    // The form's outer bounds, its frame included.
    int Left() const { return frameGeometry().x(); }
    int Top() const { return frameGeometry().y(); }
    int Width() const { return frameGeometry().width(); }
    int Height() const { return frameGeometry().height(); }
    void SetBounds(int left, int top, int width, int height);
    int ClientWidth() const;
    int ClientHeight() const;

    // Shows the form (over the work area the first time), and brings it to the front.
    void Show();
    // Shows the form modally and waits until it closes; returns its modal result.
    int ShowModal();
    void Close();
    void SetModalResult(int result) { modalResult_ = result; }
    int ModalResult() const { return modalResult_; }
    bool IsModal() const { return modalLoop_ != nullptr; }

signals:
    void Deactivated();

protected:
    // Call at the end of the derived constructor once the description is set up.
    void FinishSetup();
    // The title-bar icons: the system menu (close) always, minimise when asked.
    void SetBorderIcons(bool minimise);

    void setVisible(bool visible) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const QWidget* LaidOutClient() const;
    // Puts the outer bounds, frame included, at rect.
    void PlaceOuter(const QRect& rect);

    bool placed_ = false;
    QRect outer_;
    int modalResult_ = mrNone;
    QEventLoop* modalLoop_ = nullptr;
};

} // namespace platform

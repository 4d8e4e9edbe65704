// A panel with an optional title bar (and a right-aligned second title,
// typically a count), and a captioned border drawn around a group of controls.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QWidget>

namespace vor {

class TmPanel : public QFrame {
public:
    static constexpr int cTitleHeight = 22;

    explicit TmPanel(QWidget* aParent = nullptr);

    const QString& Title() const noexcept { return fTitle; }
    void SetTitle(const QString& aValue);
    bool UseTitle() const noexcept { return fTitleBar != nullptr; }
    //! Makes or frees the title bar; switching it off removes the right title too.
    void SetUseTitle(bool aValue);
    bool UseRightTitle() const noexcept { return fRightTitle != nullptr; }
    //! The right title exists only inside a title bar.
    void SetUseRightTitle(bool aValue);
    const QString& TitleStrRight() const noexcept { return fTitleStrRight; }
    void SetTitleStrRight(const QString& aValue);
    bool BoldTitle() const noexcept { return fBoldTitle; }
    void SetBoldTitle(bool aValue);
    QColor TitleColor() const;
    void SetTitleColor(const QColor& aValue);
    //! The client height below the title bar.
    int ClientHeightLeft() const;
    void SetClientHeightLeft(int aValue);

    //! The area below the title bar that holds the panel's controls.
    QWidget* Client() const noexcept { return fClient; }
    QFrame* TitleBar() const noexcept { return fTitleBar; }
    QLabel* TitleLabel() const noexcept { return fTitleLabel; }
    QLabel* RightTitle() const noexcept { return fRightTitle; }

protected:
    void resizeEvent(QResizeEvent* aEvent) override;

private:
    void PlaceTitleBar();
    void ApplyBold();

    QString fTitle = QStringLiteral("Title");
    QString fTitleStrRight;
    bool fBoldTitle = false;
    QColor fTitleColor;
    QFrame* fTitleBar = nullptr;
    QLabel* fTitleLabel = nullptr;
    QLabel* fRightTitle = nullptr;
    QWidget* fClient = nullptr;
};

class TmContainerBorder : public QWidget {
public:
    explicit TmContainerBorder(QWidget* aParent = nullptr);
    const QString& Caption() const noexcept { return fCaption; }
    void SetCaption(const QString& aValue);

protected:
    void paintEvent(QPaintEvent* aEvent) override;

private:
    QString fCaption;
};

} // namespace vor

/*
 * Builds one welcome page from its tutorial value: the illustration, a bold title and a wrapped
 * explanation, stacked top to bottom, with every string taken from keys under the page's name.
 */
#include "shell/WelcomePageViewController.h"

#include "controls/AccessibleNames.h"
#include "platform/Strings.h"

#include <QLabel>
#include <QVBoxLayout>

WelcomePageViewController::WelcomePageViewController(PBTutorials page, QWidget *parent) : QWidget(parent), m_page(page)
{
    // For a raw value R the keys read Welcome.R.Picture, Welcome.R.Title and Welcome.R.Text.
    const QString key = QStringLiteral("Welcome.") + Tutorials::rawValue(page);
    setObjectName(Tutorials::rawValue(page));
    picture = new TutorialIllustration(page, {}, this);
    AccessibleNames::setRole(picture, QAccessible::Graphic, Strings::text(key + QStringLiteral(".Picture")));
    lblTitle = new QLabel(Strings::text(key + QStringLiteral(".Title")), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont titleFont = lblTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.45);
    lblTitle->setFont(titleFont);
    lblTitle->setAlignment(Qt::AlignHCenter);
    lblText = new QLabel(Strings::text(key + QStringLiteral(".Text")), this);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setWordWrap(true);
    lblText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Reserves room for three lines even when the explanation is shorter.
    lblText->setMinimumHeight(lblText->fontMetrics().lineSpacing() * 3);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(36, 24, 36, 8);
    m_layout->setSpacing(12);
    // Stretch 1 gives the picture all spare height, while the labels keep their own.
    m_layout->addWidget(picture, 1);
    m_layout->addWidget(lblTitle);
    m_layout->addWidget(lblText);
}

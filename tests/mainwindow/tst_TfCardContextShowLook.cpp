#include "MainWindowFixture.h"

#include "Views/CustomComponents/StyleSheetLoader.h"
#include "Views/TfCardContentItem.h"
#include "Views/TfCardContextShow.h"

#include <QDir>
#include <QEvent>
#include <QImage>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QVariant>
#include <QtTest>

#include <memory>

// How the record list styles its rows: one sheet set on the list for all of
// them, with the look each row had when it carried the row sheet itself.
class tst_TfCardContextShowLook : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void rowsCarryNoSheetOfTheirOwn();
    void rowLooksAsWithItsOwnSheet_data();
    void rowLooksAsWithItsOwnSheet();

private:
    QTemporaryDir m_appDir;
    QString m_oldCurrent;
};

namespace {

using Names = std::set<std::string>;

enum class RowState {
    Plain,
    Hover,
    HoverLeft,
    Ticked,
    TickedHover,
    TickedLeft,
    TickedThenUnticked,
    AllTicked,
};

std::unique_ptr<TfCardContextShow> showList(bool isFile)
{
    std::unique_ptr<TfCardContextShow> list(new TfCardContextShow());
    list->resize(400, 200);
    list->show();
    list->showItems(isFile, Names{"100023", "100024"});
    return list;
}

// The list as it was when every row read its own sheet: the list's sheet
// alone on the list, the row sheet on each row.
std::unique_ptr<TfCardContextShow> showListOfOwnSheets(bool isFile)
{
    std::unique_ptr<TfCardContextShow> list(new TfCardContextShow());
    loadStyleSheet(list.get(), QStringLiteral("tfCardContextShow"));
    list->resize(400, 200);
    list->show();
    list->showItems(isFile, Names{"100023", "100024"});
    for (const auto& entry : list->items())
        loadStyleSheet(entry.second, QStringLiteral("tfCardContextItem"));
    return list;
}

// Through the row's own handling: enter and leave events, clicks.
void bringTo(TfCardContextShow* list, RowState state)
{
    TfCardContentItem* row = list->items().begin()->second;
    QEvent enter(QEvent::Enter);
    QEvent leave(QEvent::Leave);
    auto click = [row]() {
        QPushButton* text = row->textButton();
        QTest::mouseClick(text, Qt::LeftButton, Qt::NoModifier, text->rect().center());
    };
    switch (state) {
    case RowState::Plain:
        break;
    case RowState::Hover:
        QApplication::sendEvent(row, &enter);
        break;
    case RowState::HoverLeft:
        QApplication::sendEvent(row, &enter);
        QApplication::sendEvent(row, &leave);
        break;
    case RowState::Ticked:
        click();
        break;
    case RowState::TickedHover:
        click();
        QApplication::sendEvent(row, &enter);
        break;
    case RowState::TickedLeft:
        click();
        QApplication::sendEvent(row, &enter);
        QApplication::sendEvent(row, &leave);
        break;
    case RowState::TickedThenUnticked:
        click();
        click();
        break;
    case RowState::AllTicked:
        list->setAllChecked(true);
        break;
    }
}

} // namespace

Q_DECLARE_METATYPE(RowState)

void tst_TfCardContextShowLook::initTestCase()
{
    // The build's sheets and pictures; the sheets name the pictures relative
    // to the working folder, which the program makes its own folder.
    QVERIFY(m_appDir.isValid());
    QVERIFY(MainWindowFixture::useAppDir(m_appDir.path()));
    bool ok = false;
    readStyleSheet(QStringLiteral("tfCardContextItem"), &ok);
    QVERIFY2(ok, "the build's resource folder is missing (APP_BIN_DIR)");
    m_oldCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_appDir.path()));
}

void tst_TfCardContextShowLook::cleanupTestCase()
{
    QDir::setCurrent(m_oldCurrent);
    setAppDirPathOverride(QString());
}

// A sheet on each row was read and parsed once per row: seconds for a level
// of thousands. The list carries the row sheet, the rows none, and they are
// still drawn by it.
void tst_TfCardContextShowLook::rowsCarryNoSheetOfTheirOwn()
{
    TfCardContextShow list;
    list.resize(400, 400);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    Names names;
    for (int i = 0; i < 300; ++i)
        names.insert(std::to_string(100000 + i));
    list.showItems(false, names);
    QCOMPARE(list.items().size(), size_t(300));
    const QString rowSheet = readStyleSheet(QStringLiteral("tfCardContextItem"));
    QVERIFY(list.styleSheet().contains(rowSheet));
    for (const auto& entry : list.items()) {
        TfCardContentItem* row = entry.second;
        QVERIFY2(row->styleSheet().isEmpty(), entry.first.c_str());
        for (QWidget* child : row->findChildren<QWidget*>())
            QVERIFY2(child->styleSheet().isEmpty(), entry.first.c_str());
        QCOMPARE(row->style()->metaObject()->className(), "QStyleSheetStyle");
    }
}

// Rows keyed by their properties ("select" on the row and on its picture)
// look, in every state, exactly as when each carried the row sheet itself.
void tst_TfCardContextShowLook::rowLooksAsWithItsOwnSheet_data()
{
    QTest::addColumn<bool>("isFile");
    QTest::addColumn<RowState>("state");
    QTest::addColumn<QVariant>("select");
    const QVariant hover(QStringLiteral("hover"));
    const struct
    {
        const char* name;
        RowState state;
        QVariant select;
    } states[] = {
        {"plain", RowState::Plain, false},
        {"hover", RowState::Hover, hover},
        {"hover, left", RowState::HoverLeft, false},
        {"ticked", RowState::Ticked, true},
        {"ticked, hover", RowState::TickedHover, true},
        {"ticked, left", RowState::TickedLeft, true},
        {"ticked, unticked", RowState::TickedThenUnticked, false},
        {"all ticked", RowState::AllTicked, true},
    };
    for (bool isFile : {false, true}) {
        for (const auto& s : states)
            QTest::addRow("%s %s", isFile ? "file" : "folder", s.name) << isFile << s.state << s.select;
    }
}

void tst_TfCardContextShowLook::rowLooksAsWithItsOwnSheet()
{
    QFETCH(bool, isFile);
    QFETCH(RowState, state);
    QFETCH(QVariant, select);
    std::unique_ptr<TfCardContextShow> shared = showList(isFile);
    std::unique_ptr<TfCardContextShow> own = showListOfOwnSheets(isFile);
    QVERIFY(QTest::qWaitForWindowExposed(shared.get()));
    QVERIFY(QTest::qWaitForWindowExposed(own.get()));
    bringTo(shared.get(), state);
    bringTo(own.get(), state);

    TfCardContentItem* row = shared->items().at("100023");
    TfCardContentItem* ownRow = own->items().at("100023");
    QCOMPARE(row->property("select"), select);
    QCOMPARE(ownRow->property("select"), select);
    QTRY_COMPARE(row->geometry(), ownRow->geometry());
    const QImage look = row->grab().toImage();
    QVERIFY(look == ownRow->grab().toImage());
    // The state is drawn: the row's background leaves that of an untouched
    // row exactly when "select" is not false.
    std::unique_ptr<TfCardContextShow> untouched = showList(isFile);
    QVERIFY(QTest::qWaitForWindowExposed(untouched.get()));
    const QImage other = untouched->items().at("100023")->grab().toImage();
    const QPoint background(look.width() - 4, look.height() / 2);
    QCOMPARE(look.pixel(background) == other.pixel(background), select == QVariant(false));
}

QTEST_MAIN(tst_TfCardContextShowLook)
#include "tst_TfCardContextShowLook.moc"

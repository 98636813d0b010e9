#include "FinderTestSupport.h"

#include "devices/DeviceDialogs.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace devices;

namespace {

void selectCamera(const std::string& name, const std::string& user, const std::string& pw)
{
    auto finder = std::make_shared<FindMyDevice2>(std::make_shared<FakeCapture>());
    auto d = std::make_shared<MyWiFiDevice2>();
    d->str_devname = name;
    d->str_acctnam = user;
    d->str_acctpwd = pw;
    finder->appendWiFiDevice(d);
    GlobalVar::sharedInstance().setMyDevices2(finder);
    GlobalVar::sharedInstance().setIndexOfSelectedWiFiDev_Visualizer(0);
    GlobalVar::sharedInstance().setStringOfDisplayDeviceName(name);
}

} // namespace

TEST(StationLogin, FirstLoginAddsARecordWithoutThePasswordInTheSettingsFile)
{
    GlobalVarScope scope;
    selectCamera("Desk Cam", "admin", "s3cret");
    STALoginController dialog;
    dialog.viewDidLoad();
    EXPECT_TRUE(dialog.userName.empty());
    EXPECT_EQ(dialog.nCount_plistLoginInfo, 0);
    dialog.userName = "admin";
    dialog.password = "wrong";
    EXPECT_EQ(dialog.Button_Login_click(), STALoginController::Result::WrongPassword);
    dialog.userName = "root";
    dialog.password = "s3cret";
    EXPECT_EQ(dialog.Button_Login_click(), STALoginController::Result::WrongUserName);
    EXPECT_FALSE(GlobalVar::sharedInstance().isSTALoginDone());
    dialog.userName = "admin";
    EXPECT_EQ(dialog.Button_Login_click(), STALoginController::Result::LoggedIn);
    EXPECT_TRUE(GlobalVar::sharedInstance().isSTALoginOK());
    EXPECT_TRUE(GlobalVar::sharedInstance().isSTALoginDone());

    auto root = GlobalVar::sharedInstance().plistSettingsData();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->findPath({"App", "STALogin", "Count"})->asString(), "1");
    const platform::PValue* rec = root->findPath({"App", "STALogin", "0"});
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->find("Device")->asString(), "Desk Cam");
    EXPECT_EQ(rec->find("Name")->asString(), "admin");
    EXPECT_EQ(rec->find("Length")->asString(), "6");
    EXPECT_TRUE(rec->find("PWD")->asData()->bytes.empty());
    // Neither the document in memory nor the file on disk holds the password in any form.
    std::string xml = platform::toXml(*root);
    EXPECT_EQ(xml.find("s3cret"), std::string::npos);
    EXPECT_EQ(xml.find(func_STA_EncryptDecrypt_Q_Input("s3cret", 6)), std::string::npos);
    // It sits in the private store, readable by the user only.
    auto file = scope.dir / "config/station-logins.plist";
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The next opening fills the fields; a second login overwrites the record in place.
    STALoginController again;
    again.viewDidLoad();
    EXPECT_TRUE(again.isFindLoginRecord);
    EXPECT_EQ(again.nFindIdx_plistLoginInfo, 0);
    EXPECT_EQ(again.userName, "admin");
    EXPECT_EQ(again.password, "s3cret");
    EXPECT_EQ(again.Button_Login_click(), STALoginController::Result::LoggedIn);
    root = GlobalVar::sharedInstance().plistSettingsData();
    EXPECT_EQ(root->findPath({"App", "STALogin", "Count"})->asString(), "1");
}

TEST(StationLogin, CancelEndsWithoutStoring)
{
    GlobalVarScope scope;
    selectCamera("Desk Cam", "admin", "1234");
    STALoginController dialog;
    bool closed = false;
    dialog.onClose = [&] { closed = true; };
    dialog.viewDidLoad();
    dialog.Button_Cancel_click();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(GlobalVar::sharedInstance().isSTALoginOK());
    EXPECT_TRUE(GlobalVar::sharedInstance().isSTALoginDone());
    EXPECT_EQ(GlobalVar::sharedInstance().plistSettingsValue({"App", "STALogin"}), std::nullopt);
}

TEST(StationLogin, RecordsOfOlderDocumentsAndHostileLengths)
{
    GlobalVarScope scope;
    FileSecretStore store(scope.dir / "s.plist");
    // A record written before: the password scrambled in PWD.
    auto make = [](const std::string& device, const std::string& scrambled, platform::PValue length) {
        platform::PValue rec = platform::PValue::dict();
        rec.set("Device", platform::PValue(device));
        rec.set("Name", platform::PValue("admin"));
        rec.set("Length", std::move(length));
        rec.set("PWD", platform::PValue(platform::PValue::Data{std::vector<uint8_t>(scrambled.begin(), scrambled.end())}));
        return rec;
    };
    platform::PValue root = platform::PValue::dict();
    platform::PValue logins = platform::PValue::dict();
    logins.set("Count", platform::PValue("4"));
    logins.set("0", make("Old Cam", func_STA_EncryptDecrypt_Q_Input("4321", 4), platform::PValue("4")));
    logins.set("1", make("Huge", func_STA_EncryptDecrypt_Q_Input("abc", 3), platform::PValue("999999")));
    logins.set("2", make("Twin", "", platform::PValue("0")));
    logins.set("3", make("Twin", "", platform::PValue("0")));
    platform::PValue app = platform::PValue::dict();
    app.set("STALogin", logins);
    root.set("App", app);

    EXPECT_EQ(findLoginRecord(&root, "Old Cam", store).password, "4321");
    EXPECT_EQ(findLoginRecord(&root, "Huge", store).password, "abc"); // never past the stored bytes
    EXPECT_EQ(findLoginRecord(&root, "Twin", store).index, 2);       // the lower number wins
    EXPECT_EQ(findLoginRecord(&root, "Nobody", store).index, -1);
    EXPECT_EQ(findLoginRecord(nullptr, "Old Cam", store).count, 0);

    // The scramble is its own inverse and stays within its bounds.
    const std::string pw = "pässwörd";
    EXPECT_EQ(func_STA_EncryptDecrypt_Q_Input(func_STA_EncryptDecrypt_Q_Input(pw, int64_t(pw.size())), int64_t(pw.size())), pw);
    EXPECT_EQ(func_STA_EncryptDecrypt_Q_Input(std::string(5000, 'a'), 5000).size(), 2047u);
    EXPECT_EQ(func_STA_EncryptDecrypt_Q_Input("abc", -5), "");
    EXPECT_EQ(utf16Length("pässwörd"), 8);
    EXPECT_EQ(utf16Length("\xF0\x9F\x98\x80"), 2);
}

TEST(ConnectionChooser, StoresTheChoiceAsTextAndAnnouncesIt)
{
    GlobalVarScope scope;
    std::vector<std::string> events;
    auto& center = platform::NotificationCenter::defaultCenter();
    int owner = 0;
    for (const char* e : {"event_SelectConnection_USB", "event_SelectConnection_WiFiAP", "event_SelectConnection_WiFiSTA"})
        center.addObserver(&owner, e, platform::Delivery::PostingThread,
                           [&](const platform::Notification& n) { events.push_back(n.name); });
    {
        SelectConnectionController chooser;
        chooser.choose(2);
        chooser.choose(2); // the same again: stored and announced again
    }
    center.removeObserver(&owner);
    EXPECT_EQ(events, (std::vector<std::string>{"event_SelectConnection_WiFiSTA", "event_SelectConnection_WiFiSTA"}));
    auto read = platform::readPropertyList(scope.dir / "Settings.plist");
    auto* root = std::get_if<platform::PValue>(&read);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->findPath({"App", "StartConnectionType", "Current"})->asString(), "2");
    EXPECT_EQ(root->findPath({"App", "StartConnectionType", "Default"})->asString(), "0");
}

TEST(AccessPointPassword, JoinsOffTheMainThreadAndAnnouncesTheJoin)
{
    GlobalVarScope scope;
    auto wifi = std::make_shared<FakeWifi>();
    setWifiBackend(wifi);
    GlobalVar& g = GlobalVar::sharedInstance();
    g.setCurrentInterface(CWWiFiClient::sharedWiFiClient()->interface());
    g.arrayScanAPResults_ensure()->assign({std::make_shared<CWNetwork>(network("Tellum-AP", -60, {kCWSecurityWPA2Personal}))});
    g.setIndexOfSelectedScanAPResults(0);
    int owner = 0;
    int joinedEvents = 0;
    platform::NotificationCenter::defaultCenter().addObserver(&owner, "event_UpdateSelectJoinAP", platform::Delivery::PostingThread,
                                                              [&](const platform::Notification&) { ++joinedEvents; });
    APPwdController sheet;
    EXPECT_EQ(sheet.ssid(), "Tellum-AP");
    bool closed = false, failed = false;
    sheet.onClose = [&] { closed = true; };
    sheet.onJoinFailed = [&] { failed = true; };

    wifi->acceptJoin = false;
    sheet.Button_OK_click("wrong");
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed; }, 10000));
    EXPECT_FALSE(closed);
    wifi->acceptJoin = true;
    sheet.Button_OK_click("right");
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 10000));
    platform::NotificationCenter::defaultCenter().removeObserver(&owner);
    EXPECT_EQ(joinedEvents, 1);
    EXPECT_EQ(g.strCurrentConnectedAP(), "Tellum-AP");
    ASSERT_EQ(wifi->joins.size(), 2u);
    EXPECT_EQ(wifi->joins[1].second, std::optional<std::string>("right"));
}

TEST(AutoLoginError, TextsStandOnTheirLines)
{
    AutoLoginErrorTexts t = autoLoginErrorTexts();
    EXPECT_EQ(t.title, "Error");
    EXPECT_EQ(t.msg2, "1.Go to Settings\n2.Uncheck Wi-Fi Auto Connection\n3.Enter your username and password to connect");
    EXPECT_EQ(std::count(t.msg1.begin(), t.msg1.end(), '\n'), 2);
}

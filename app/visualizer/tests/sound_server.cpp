#include "sound_server.h"

#include "tool_run.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace capture_test {

SoundServer::SoundServer(std::filesystem::path folder) : dir_(std::move(folder)) {}

bool SoundServer::start(const std::vector<Tone>& microphones, const std::vector<Tone>& burstSources,
                        const std::string& sink)
{
    const std::string socket = (dir_ / "native").string();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_RUNTIME_PATH", QString::fromStdString(dir_.string()));
    env.insert("HOME", QString::fromStdString(dir_.string()));
    server_.setProcessEnvironment(env);
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args = {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes", "-L",
                        QString::fromStdString("module-native-protocol-unix auth-anonymous=1 socket=" + socket)};
    auto load = [&](const std::string& module) { args << "-L" << QString::fromStdString(module); };
    for (const Tone& t : microphones) {
        load("module-null-sink sink_name=" + t.name);
        load("module-sine sink=" + t.name + " frequency=" + std::to_string(t.hertz));
    }
    for (const Tone& t : burstSources)
        load("module-sine-source source_name=" + t.name + " frequency=" + std::to_string(t.hertz));
    load("module-null-sink sink_name=" + sink);
    server_.start("pulseaudio", args);
    if (!server_.waitForStarted(5000))
        return false;
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    const std::string last = microphones.empty() ? sink : microphones.back().name + ".monitor";
    bool up = false;
    for (int i = 0; i < 100 && !up; ++i) {
        up = runTool({"pactl", "list", "short", "sources"}).out.find(last) != std::string::npos;
        if (!up)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!up)
        return false;
    // An idle silent sink renders two seconds ahead: a listener asking for 20 ms blocks brings it
    // to short blocks once the block under way has run out.
    for (const Tone& t : microphones) {
        auto& l = listeners_.emplace_back(std::make_unique<QProcess>());
        l->setStandardOutputFile(QProcess::nullDevice());
        l->start("parec", {"--latency-msec=20", "-d", QString::fromStdString(t.name + ".monitor")});
        if (!l->waitForStarted(5000))
            return false;
    }
    if (!microphones.empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    return true;
}

SoundServer::~SoundServer()
{
    for (auto& l : listeners_) {
        l->terminate();
        if (!l->waitForFinished(5000))
            l->kill();
    }
    unsetenv("PULSE_SERVER");
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        if (!server_.waitForFinished(5000))
            server_.kill();
    }
}

} // namespace capture_test

#pragma once

#include <functional>
#include <memory>

class OsClock;
class OsSleeper;
class OsRegistry;
class OsMachine;
class OsFileOps;
class OsMonitorBus;
class SimWorld;

// The one place that chooses the operating-system implementations.
//
// By default the program uses the native parts plus a simulated world built in (one
// monitor, so the main screen has something to work on); the environment variable
// PRISMLANE_SIM_WORLD names a JSON world file to use instead. Tests install their own world,
// clock and sleeper. Getters never return null: the first use installs the default.
class Os
{
public:
    static OsClock &clock();
    static OsSleeper &sleeper();
    static OsRegistry &registry();
    static OsMachine &machine();
    static OsFileOps &fileOps();
    static OsMonitorBus &monitorBus();
    // The simulated world in use (the built-in one unless another was installed).
    static SimWorld &world();

    static void setClock(std::shared_ptr<OsClock> clock);
    static void setSleeper(std::shared_ptr<OsSleeper> sleeper);
    static void setRegistry(std::shared_ptr<OsRegistry> registry);
    static void setMachine(std::shared_ptr<OsMachine> machine);
    static void setFileOps(std::shared_ptr<OsFileOps> fileOps);
    static void setMonitorBus(std::shared_ptr<OsMonitorBus> monitorBus);

    // Native parts with the built-in world (its monitors on its simulated monitor bus), or
    // everything from PRISMLANE_SIM_WORLD.
    static void installDefault();
    // Every world-driven interface from world; clock and sleeper stay as they are.
    static void installWorld(std::shared_ptr<SimWorld> world);

    // Time listeners are told when the clock jumps: a manual clock advanced or set, or a new
    // clock installed. Dispatchers use this to re-run their due checks. The callback runs on
    // the thread that moved the clock and must not block.
    static void addTimeListener(const void *key, std::function<void()> callback);
    static void removeTimeListener(const void *key);
    static void notifyTimeChanged();
};

/*
 * Drives start-up as one routine, Sequence(), that passes through its phases in order and ends
 * early when a condition for going on is not met. Package controllers are started through Begin(),
 * and the two remote documents load in side routines that report back through member flags. State
 * that must outlive a rerun, such as requests in flight and controllers still busy, sits in
 * ProcessState, while the per-run flags are reset at the top of Sequence(). Progress is a count of
 * steps, so each path that finishes or skips a counted item has to account for its step.
 */
#include "common/loading/OstrelLoading.hpp"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "common/Account.hpp"
#include "common/BasePayload.hpp"
#include "common/Framework.hpp"
#include "common/OstrelCommon.hpp"
#include "common/OstrelEvents.hpp"
#include "common/OfflineController.hpp"
#include "common/OstrelDeviceChecker.hpp"
#include "common/OstrelHTTP.hpp"
#include "common/Settings.hpp"
#include "common/loading/LoadingTimings.hpp"
#include "common/storage/Debug.hpp"
#include "common/storage/LocalPrefs.hpp"
#include "base/json/Records.hpp"

namespace Ostrel {

namespace {

constexpr const char* kTag = "OstrelLoading";
constexpr const char* kCountryKey = "Country";
constexpr const char* kDbidKey = "DBID";

// What must happen once per process, however often the sequence reruns.
struct ProcessState {
    bool httpCreated = false;
    bool deviceCheckerCreated = false;
    bool countryInFlight = false;
    // Goes up with every country answer, failed ones included, so a waiting run can tell that a
    // new one has come.
    std::uint64_t countryAnswers = 0;
    bool dbidInFlight = false;
    // Controllers whose Init() was started and has not finished: a rerun
    // waits for them instead of starting them again.
    std::vector<engine::WeakRef<OstrelPackageController>> started;
    bool teardownHooked = false;
    OstrelLoading* instance = nullptr;
};

ProcessState& P() {
    static ProcessState p;
    return p;
}

// An absent text and an empty one both count as not loaded.
bool Known(const Text& text) { return text && !text->empty(); }

bool DocumentKnown(bool config) {
    return Known(config ? OstrelCommon::GetGameConfigText() : OstrelCommon::GetGameSettingsText());
}

bool DocumentInFlight(bool config) {
    return config ? Settings::ConfigLoadInFlight() : Settings::SettingsLoadInFlight();
}

}  // namespace

const char* ToString(OstrelLoading::Phase phase) {
    switch (phase) {
        case OstrelLoading::Phase::NotStarted: return "NotStarted";
        case OstrelLoading::Phase::NoGameName: return "NoGameName";
        case OstrelLoading::Phase::ServerlessController: return "ServerlessController";
        case OstrelLoading::Phase::Connectivity: return "Connectivity";
        case OstrelLoading::Phase::Offline: return "Offline";
        case OstrelLoading::Phase::RemoteDocuments: return "RemoteDocuments";
        case OstrelLoading::Phase::LoadFailed: return "LoadFailed";
        case OstrelLoading::Phase::Country: return "Country";
        case OstrelLoading::Phase::FirstWave: return "FirstWave";
        case OstrelLoading::Phase::SecondWave: return "SecondWave";
        case OstrelLoading::Phase::Completed: return "Completed";
    }
    return "?";
}

// Sequence() waits for the second flag and then reads the first, so a verdict that comes before
// that wait is kept, and a later one replaces it.
void OstrelLoading::RefreshOfflineStatus(bool online) {
    isOnline = online;
    offlineControllerInitialised = true;
}

void OstrelLoading::FinishedControllerInit() { LoadingProgress::FinishedControllerInit(); }

OstrelLoading* OstrelLoading::Instance() { return P().instance; }

void OstrelLoading::ResetProcessState() {
    offlineControllerInitialised = false;
    isOnline = false;
    LoadingProgress::Reset();
    // The component may outlive the reset, so its pointer is carried over while the rest returns
    // to its defaults. The teardown hook flag is cleared too, which lets the next Awake() register
    // again.
    OstrelLoading* keep = P().instance;
    P() = ProcessState{};
    P().instance = keep;
}

void OstrelLoading::Awake() {
    P().instance = this;
    // If the framework is not installed yet, the flag stays false and a later Awake() tries again.
    if (!P().teardownHooked && Framework::Installed()) {
        P().teardownHooked = true;
        Framework::AtTeardown(&OstrelLoading::ResetProcessState);
    }
    verdicts_ = OfflineController::OnStatusReported().Subscribe([](bool online) { RefreshOfflineStatus(online); });
    restarts_ = OfflineController::OnRestartLoading().Subscribe([this] { restartLoadingAfterOffline(); });
}

void OstrelLoading::OnDestroy() {
    verdicts_.Disconnect();
    // The restart handler captures this component, so it has to be disconnected before the
    // component goes away.
    restarts_.Disconnect();
    // A newer component may have taken the place already; its pointer must stay.
    if (P().instance == this) P().instance = nullptr;
}

void OstrelLoading::Start() { StartRoutine(Sequence()); }

void OstrelLoading::restartLoadingAfterOffline() {
    // Stopping comes first so that two sequences, or document loads left from the last run, do not
    // count steps side by side. Requests already sent are not cancelled here; their in-flight
    // state lets the new run wait for them.
    StopAllRoutines();
    if (!isActiveAndEnabled()) return;
    StartRoutine(Sequence());
}

// A configured address is used whole and the path is ignored. Otherwise the path is joined to the
// framework base URL, or stands alone when no framework is installed.
std::string OstrelLoading::Endpoint(const std::string& configured, const char* path) const {
    if (!configured.empty()) return configured;
    if (Framework::Installed()) return Framework::Deployment().frameworkApiBaseUrl + path;
    return path;
}

namespace {
void AddStep() { ++LoadingProgress::StepsCompleted; }
}  // namespace

// A controller that has been destroyed counts as done, as does an empty wave; otherwise the wait
// on it could not end.
bool OstrelLoading::WaveDone(const Wave& wave) const {
    for (const auto& ref : wave)
        if (auto* c = ref.get(); c && !c->Initialised()) return false;
    return true;
}

// Starts a controller unless it is finished or still busy from an earlier run. The step of one
// that finishes during this run is not added here, since it counts itself.
void OstrelLoading::Begin(OstrelPackageController& controller) {
    if (controller.Initialised()) {
        // Finished before this run began: its step is due in this run.
        if (std::find(readyAtStart_.begin(), readyAtStart_.end(), &controller) != readyAtStart_.end()) {
            std::erase(readyAtStart_, &controller);
            AddStep();
        }
        return;
    }
    auto& started = P().started;
    // Destroyed and finished entries are dropped first, so the list holds just the controllers a
    // rerun has to wait for.
    std::erase_if(started, [](const auto& r) { return !r || r->Initialised(); });
    for (const auto& r : started)
        if (r.get() == &controller) return;  // still busy since an earlier run
    started.emplace_back(&controller);
    controller.Init();
}

// Starts the whole wave without waiting between controllers. True means that all of them are
// already done, and the caller can skip its wait.
bool OstrelLoading::RunWave(const Wave& wave) {
    for (const auto& ref : wave) {
        if (OstrelPackageController* c = ref.get())
            Begin(*c);
        else
            AddStep();  // a listed controller that is gone cannot finish; the bar still fills honestly
    }
    return WaveDone(wave);
}

// Returns false when there is no connectivity component, which makes LoadDocument() carry on with
// its retries.
bool OstrelLoading::HandOver() {
    OfflineController* offline = OfflineController::instance;
    if (!offline) return false;
    // Online with a back end that answers its clock but not the documents
    // (a 404, a 500): that is what the player is told, not "offline".
    if (offline->isOnline && offline->DeviceReachable()) {
        Debug::Log(lastLoadError_ + " while the server answers, showing the server problem", LogLevel::Warning, kTag);
        offline->showServerUnreachable();
        return true;
    }
    Debug::Log(lastLoadError_ + ", handing over to the offline popup", LogLevel::Warning, kTag);
    offline->turnOnOffline();
    offline->showPopup();
    return true;
}

// Polls once a frame until the text is there, sending a request when none is in flight. Failures
// one and two wait 1000 ms and 2000 ms; the third hands over, or, if nobody can take over, waits
// 4000 ms as do later ones. A load already in flight from an earlier run is waited for without
// being counted as an attempt.
engine::Routine OstrelLoading::LoadDocument(bool config) {
    int attempts = 0;
    while (!DocumentKnown(config)) {
        if (!DocumentInFlight(config)) {
            if (attempts > 0) {
                // The previous attempt ended without a text: it failed.
                lastLoadError_ = config ? "the game configuration could not be loaded"
                                        : "the game settings could not be loaded";
                // Without a connectivity component there is nobody to hand
                // over to: keep asking at the capped back-off.
                if (attempts >= loading::kAttemptsBeforeOffline && (handedOver_ || HandOver())) {
                    // The flag is tested before HandOver() is called, so if both documents give up
                    // together the popup is requested once. Sequence() watches the same flag to
                    // end the run.
                    handedOver_ = true;
                    co_return;
                }
                co_await engine::WaitForSecondsRealtime(loading::RetryDelay(attempts));
                // The text may have arrived, or another caller may have sent a request, during the
                // back-off, so both are checked again before sending.
                if (DocumentKnown(config)) break;
                if (DocumentInFlight(config)) continue;
            }
            ++attempts;
            if (config)
                Settings::LoadGameConfig(_configBucket, _configRegion, _configPrefix);
            else
                Settings::LoadGameSettings(ServerRequestType::AWS);
        }
        // Gives the reply a chance to arrive; without this the loop would spin in a single frame.
        co_await engine::NextFrame();
    }
    if (config)
        _configLoaded = true;
    else
        _settingsLoaded = true;
    // Also reached when the text was known from the start, so a rerun counts the step without
    // loading the document again.
    AddStep();
}

void OstrelLoading::RequestCountry() {
    if (P().countryInFlight) return;  // a rerun waits for the answer already asked for
    P().countryInFlight = true;
    OstrelCommon::CallServer(ServerRequestType::HTTP, Endpoint(_geoEndpoint, "/live/geo"), BasePayload{},
                             TextCallback([](const Text& error, const Text& reply) {
                                 P().countryInFlight = false;
                                 // Counted before the reply is examined, so an error or an
                                 // unreadable reply also releases the wait in Sequence().
                                 ++P().countryAnswers;
                                 if (!IsNullOrEmpty(error) || !reply) return;
                                 auto parsed = engine::json::Parse<CountryResponse>(*reply);
                                 if (!parsed || parsed->country.empty()) {
                                     Debug::Log("country reply not understood: " + parsed.error(), LogLevel::Warning,
                                                kTag);
                                     return;
                                 }
                                 LocalPrefs::SetString(kCountryKey, parsed->country);
                                 OstrelEvents::SetAccountInfo(std::nullopt, parsed->country);
                             }));
}

// Sequence() does not wait for this reply, so a slow or failed answer cannot hold up the lobby.
void OstrelLoading::RequestDbid() {
    if (!LocalPrefs::GetString(kDbidKey).empty() || P().dbidInFlight) return;
    P().dbidInFlight = true;
    // Errors are ignored: the request is repeated on the next start.
    OstrelCommon::CallServer(ServerRequestType::HTTP, Endpoint(_getDbidEndpoint, "/live/dbid"), BasePayload{},
                             TextCallback([](const Text& error, const Text& reply) {
                                 P().dbidInFlight = false;
                                 if (!IsNullOrEmpty(error) || !reply) return;
                                 auto parsed = engine::json::Parse<DBIDResponse>(*reply);
                                 if (!parsed || parsed->DBID.empty()) return;
                                 LocalPrefs::SetString(kDbidKey, parsed->DBID);
                                 OstrelEvents::SetAccountInfo(std::nullopt, std::nullopt, parsed->DBID);
                             }));
}

engine::Routine OstrelLoading::Sequence() {
    ++runs_;
    handedOver_ = false;
    _configLoaded = _settingsLoaded = _gotCountry = false;

    // 1. Counted steps: serverless controller, settings, configuration,
    // country, and one per listed controller.
    LoadingProgress::LoadingSteps = static_cast<int>(_controllers.size() + _secondaryControllers.size()) + 4;
    // The total above is the two wave sizes plus four: three controllers in the first wave and two
    // in the second make 9.
    LoadingProgress::StepsCompleted = 0;
    // Collected before any Begin() call, because a controller that finishes later counts itself
    // and would otherwise be counted twice.
    readyAtStart_.clear();
    for (const Wave* wave : {&_controllers, &_secondaryControllers})
        for (const auto& ref : *wave)
            if (auto* c = ref.get(); c && c->Initialised()) readyAtStart_.push_back(c);
    if (auto* aws = _AwsController.get(); aws && aws->Initialised()) readyAtStart_.push_back(aws);

    // 2-3.
    if (_gameName.empty()) {
        phase_ = Phase::NoGameName;
        Debug::Log("game name not set", LogLevel::Error, kTag);
        co_return;
    }
    OstrelCommon::SetGameName(_gameName);

    // 4. The advertising id already learnt in this process is kept on a rerun.
    OstrelEvents::SetDeviceInfo(Account::IDFA());
    OstrelEvents::SetAccountInfo();

    // 5-6. Made once per process.
    if (!P().deviceCheckerCreated) {
        // Set before the call, as with the HTTP flag below, so a rerun does not create a second
        // one.
        P().deviceCheckerCreated = true;
        OstrelDeviceChecker::Create();
    }
    if (!P().httpCreated) {
        P().httpCreated = true;
        OstrelHTTP::CreateAndRegister(Framework::Installed() ? Framework::Deployment().stage : std::string());
    }

    // 7-8.
    phase_ = Phase::ServerlessController;
    if (auto* aws = _AwsController.get()) {
        Begin(*aws);
        // The wait holds a weak copy, so it also ends if the controller is destroyed while
        // initialising.
        engine::WeakRef<OstrelPackageController> ref = _AwsController;
        // A named awaiter: g++ 12 destroys a capturing lambda twice when it
        // sits in a co_await's temporary.
        engine::WaitUntil initialised([ref] { return !ref || ref->Initialised(); });
        co_await initialised;
    } else {
        Debug::Log("no serverless controller set", LogLevel::Warning, kTag);
        AddStep();
    }

    // 9.
    phase_ = Phase::Connectivity;
    // The flag is not cleared between runs, so a rerun passes straight through and acts on the
    // latest verdict.
    co_await engine::WaitUntil([] { return offlineControllerInitialised; });
    if (!isOnline) {
        phase_ = Phase::Offline;
        Debug::Log("offline at start: loading stops until the connection returns", LogLevel::Message, kTag);
        co_return;
    }

    // 10-12.
    phase_ = Phase::RemoteDocuments;
    // Both documents load side by side, and the wait below ends when both are in or when either
    // load has handed over.
    engine::RoutineHandle configLoad = StartRoutine(LoadDocument(true));
    engine::RoutineHandle settingsLoad = StartRoutine(LoadDocument(false));
    co_await engine::WaitUntil([this] { return (_configLoaded && _settingsLoaded) || handedOver_; });
    if (handedOver_) {
        // The other load may still be in its back-off; left running, it would send more requests
        // and add a step after the run has ended.
        StopRoutine(configLoad);
        StopRoutine(settingsLoad);
        phase_ = Phase::LoadFailed;
        co_return;
    }

    // 13.
    OstrelEvents::RecordEvent(std::string("Loading"), "App_Initialised");

    // 14-15. Whether or not the request succeeds, the step counts once it
    // has answered; a failure asks again at the next start.
    phase_ = Phase::Country;
    if (LocalPrefs::GetString(kCountryKey).empty()) {
        // Read before the request, so an answer that arrives inside the call is noticed: a count
        // of 4 that becomes 5 ends the wait. A request left over from an earlier run raises the
        // same counter.
        const std::uint64_t answersBefore = P().countryAnswers;
        RequestCountry();
        co_await engine::WaitUntil([answersBefore] {
            return !P().countryInFlight && P().countryAnswers != answersBefore;
        });
    }
    _gotCountry = true;
    AddStep();

    // 16-17.
    phase_ = Phase::FirstWave;
    // The second wave starts after the first has finished, so its controllers can rely on those of
    // the first.
    if (!RunWave(_controllers)) co_await engine::WaitUntil([this] { return WaveDone(_controllers); });
    phase_ = Phase::SecondWave;
    if (!RunWave(_secondaryControllers))
        co_await engine::WaitUntil([this] { return WaveDone(_secondaryControllers); });

    // 18-19.
    phase_ = Phase::Completed;
    OstrelCommon::SetLoadingComplete(true);
    OstrelEvents::RecordEvent(std::string("Loading"), "Loading_Completed");

    // 20-22.
    RequestDbid();
    Debug::Log("Loading completed", LogLevel::Message, kTag);
    OstrelEvents::RecordEventFromCurrentLocation("Lobby_Ready");

    // 23.
    if (LoadingProgress::StepsCompleted != LoadingProgress::LoadingSteps) {
        Debug::Log(fmt::format("LOADING FINISHED BUT STEPS NOT COMPLETED {} {}", LoadingProgress::LoadingSteps,
                               LoadingProgress::StepsCompleted),
                   LogLevel::Warning, kTag);
        // Closes any gap so that the bar ends full: with 8 of 9 steps counted, the warning is
        // logged and the count becomes 9.
        LoadingProgress::StepsCompleted = LoadingProgress::LoadingSteps;
    }
}

}  // namespace Ostrel

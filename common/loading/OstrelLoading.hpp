#pragma once
// The start-up sequence: brings a cold start to a playable lobby. It sets the
// game name, seeds the event recorder, creates the HTTP back end, initialises
// the serverless controller, waits for the first connectivity verdict, loads
// the remote configuration and settings, learns the country, initialises the
// package controllers in two waves, announces that loading is complete and
// finally asks for the player's database id. It runs when the component
// starts and again from the top after each return from offline.
//
// It hears the connectivity component through its hooks: every verdict
// (OfflineController::OnStatusReported) and each successful retry
// (OnRestartLoading, which reruns it).
//
// No load waits for ever: the configuration and settings are asked for again
// with a capped back-off, and after a few failures the sequence hands over
// to the connectivity component's offline popup (continue offline / retry)
// and ends, to be rerun when the retry succeeds. A rerun while a controller
// is still initialising waits for it instead of starting it again.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>

#include "engine/core/Signal.hpp"
#include "common/OstrelPackageController.hpp"
#include "engine/core/Component.hpp"
#include "engine/core/Object.hpp"
#include "engine/routine/Routine.hpp"

namespace Ostrel {

class OstrelLoading : public engine::Component {
public:
    struct DBIDResponse {
        std::string DBID;
    };
    struct CountryResponse {
        std::string country;
    };

    // Where the sequence stands (for the loading screen, tests and logs).
    enum class Phase {
        NotStarted,
        NoGameName,         // stopped: "game name not set"
        ServerlessController,
        Connectivity,
        Offline,            // ended: the device was offline at the verdict
        RemoteDocuments,
        LoadFailed,         // ended: handed over to the offline popup
        Country,
        FirstWave,
        SecondWave,
        Completed,
    };

    // ---- scene settings ----
    std::string _gameName;
    std::string _configBucket = "gamename-publicdata";
    std::string _configRegion = "eu-west-2";
    // "IOS" off Android (the configuration loader drops it on Android).
    std::string _configPrefix = "IOS";
    std::vector<engine::WeakRef<OstrelPackageController>> _controllers;
    std::vector<engine::WeakRef<OstrelPackageController>> _secondaryControllers;
    engine::WeakRef<OstrelPackageController> _AwsController;
    // Empty: the framework API base URL + "/live/dbid" and "/live/geo".
    std::string _getDbidEndpoint;
    std::string _geoEndpoint;
    std::string _getDbidLambda = "Framework-GetDBIDForUser";

    // ---- process-wide state ----
    static inline bool offlineControllerInitialised = false;
    static inline bool isOnline = false;
    static int LoadingSteps() { return LoadingProgress::LoadingSteps; }
    static int StepsCompleted() { return LoadingProgress::StepsCompleted; }
    // StepsCompleted / LoadingSteps, clamped to 0..1.
    static float CurrentProgress() { return LoadingProgress::CurrentProgress(); }

    // Called by the connectivity component with each verdict.
    static void RefreshOfflineStatus(bool online);
    static void FinishedControllerInit();
    // The last sequence component created (the connectivity component's
    // `loadingController`).
    static OstrelLoading* Instance();

    // Stops every routine of the component and runs the sequence from step 1.
    void restartLoadingAfterOffline();

    // ---- instance state ----
    bool _configLoaded = false;
    bool _settingsLoaded = false;
    bool _gotCountry = false;
    Phase phase() const { return phase_; }
    int runs() const { return runs_; }

    // Back to a fresh process (tests).
    static void ResetProcessState();

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    using Wave = std::vector<engine::WeakRef<OstrelPackageController>>;
    engine::Routine Sequence();
    engine::Routine LoadDocument(bool config);
    void RequestCountry();
    void RequestDbid();
    std::string Endpoint(const std::string& configured, const char* path) const;
    void Begin(OstrelPackageController& controller);
    bool RunWave(const Wave& wave);
    bool WaveDone(const Wave& wave) const;
    bool HandOver();

    Phase phase_ = Phase::NotStarted;
    int runs_ = 0;
    bool handedOver_ = false;
    std::string lastLoadError_;
    // Controllers already initialised when this run began: their steps count
    // when the run reaches them (those that finish during the run count themselves).
    std::vector<const OstrelPackageController*> readyAtStart_;
    engine::Connection verdicts_, restarts_;
};

BOOST_DESCRIBE_STRUCT(OstrelLoading::DBIDResponse, (), (DBID))
BOOST_DESCRIBE_STRUCT(OstrelLoading::CountryResponse, (), (country))

const char* ToString(OstrelLoading::Phase phase);

}  // namespace Ostrel

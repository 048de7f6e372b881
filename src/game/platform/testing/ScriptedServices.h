// Test doubles of the outside services, for unit tests of the reward and leaderboard roads.
//
// ScriptedAdService plays a script of advert results: `ready` tells whether an advert is ready;
// each `show` notifies the listener of the start and then of the next result in `results` (failed,
// skipped or finished; a show with no result left reports an error). With `deferred` set, a show
// only notifies the start and the result waits for `deliver()`, as a real advert that plays for a
// while before it reports. ScriptedLeaderboardService signs in or refuses as told and counts the
// screens it was asked to open.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "game/services/Services.h"

namespace game::testing {

class ScriptedAdService : public AdService {
 public:
  bool ready = true;
  std::deque<ShowResult> results;
  std::vector<std::string> shown;  // placements shown, in order
  std::string startedWith;
  bool testMode = false;
  bool deferred = false;
  int resultsDue = 0;  // deferred shows whose result has not been delivered

  void start(const std::string& gameId, bool test) override {
    startedWith = gameId;
    testMode = test;
  }
  void setListener(AdListener* l) override { listener = l; }
  bool isReady(const std::string&) override { return ready; }
  void show(const std::string& placementId) override {
    shown.push_back(placementId);
    if (!listener) return;
    if (deferred) {
      listener->onAdStarted(placementId);
      ++resultsDue;
      return;
    }
    report(placementId);
  }
  // Delivers the next result for a deferred show (named after the last placement shown); false
  // when no deferred show waits for one.
  bool deliver() {
    if (resultsDue == 0 || !listener) return false;
    --resultsDue;
    report(shown.empty() ? std::string() : shown.back(), /*started=*/true);
    return true;
  }

  AdListener* listener = nullptr;

 private:
  void report(const std::string& placementId, bool started = false) {
    if (results.empty()) {
      listener->onAdError("no scripted result");
      return;
    }
    ShowResult r = results.front();
    results.pop_front();
    if (!started) listener->onAdStarted(placementId);
    listener->onAdFinished(placementId, r);
  }
};

class ScriptedLeaderboardService : public LeaderboardService {
 public:
  bool acceptSignIn = true;
  int signInRequests = 0;
  int leaderboardShown = 0;
  int achievementsShown = 0;

  void authenticate(std::function<void(bool)> done) override {
    ++signInRequests;
    signedIn = signedIn || acceptSignIn;
    if (done) done(acceptSignIn);
  }
  bool isAuthenticated() const override { return signedIn; }
  void showLeaderboard() override { ++leaderboardShown; }
  void showAchievements() override { ++achievementsShown; }

  bool signedIn = false;
};

}  // namespace game::testing

#include "game/platform/DesktopServices.h"

#include <cstdlib>
#include <memory>

#include "engine/core/log.h"
#include "engine/play/play.h"
#include "engine/scene/registry.h"
#include "engine/ui/ui.h"
#include "game/core/GameData.h"
#include "game/core/Store.h"
#include "game/services/GameManager.h"
#include "game/ui/Localization.h"

namespace game {

// ---- adverts -------------------------------------------------------------------------------------

void DesktopAdService::start(const std::string& gameId, bool testMode) {
  // Logged on the first start only; later calls change nothing.
  if (!started_) engine::logDebug("adverts: none on the desktop (game id " + gameId + (testMode ? ", test mode)" : ")"));
  started_ = true;
}

void DesktopAdService::show(const std::string& placementId) {
  // The listener is not told anything, so a caller should ask isReady first and not wait for a
  // result.
  engine::logDebug("adverts: no advert to show for placement " + placementId);
}

// ---- leaderboard ---------------------------------------------------------------------------------

void DesktopLeaderboardService::authenticate(std::function<void(bool)> done) {
  if (!signedIn_) {
    const char* user = std::getenv("USER");
    // An unset or empty USER gives "Player". The name is taken at the first sign-in and kept;
    // later calls only report success again.
    playerName_ = user && *user ? user : "Player";
    signedIn_ = true;
  }
  if (done) done(true);
}

void DesktopLeaderboardService::loadFriends(std::function<void(bool)> done) {
  // There is no friend list to load; the answer merely tells whether authenticate has been called.
  if (done) done(signedIn_);
}

void DesktopLeaderboardService::loadAchievements(std::function<void(const std::vector<std::string>&)> done) {
  if (done) done({});
}

void DesktopLeaderboardService::loadAchievementDescriptions(
    std::function<void(const std::vector<std::string>&)> done) {
  if (done) done({});
}

void DesktopLeaderboardService::showLeaderboard() {
  auto* w = engine::World::currentOrNull();
  engine::SceneObject* panel = w ? w->findAny("PanelLeaderboard") : nullptr;
  // An object of the right name without the panel component counts as no screen, as does having no
  // current world.
  if (!panel || !panel->getComponent<LeaderboardPanel>()) {
    engine::logInfo("leaderboard: this scene has no leaderboard screen");
    return;
  }
  panel->setActive(true);
}

void DesktopLeaderboardService::showAchievements() { engine::logInfo("achievements: none on the desktop"); }

void DesktopLeaderboardService::reportProgress(const std::string&, double, std::function<void(bool)> done) {
  if (done) done(false);
}

// ---- leaderboard panel ---------------------------------------------------------------------------

void LeaderboardPanel::onEnable() { refresh(); }

void LeaderboardPanel::refresh() {
  if (auto* t = total.get()) t->setText(std::to_string(GameData::storedTotalScore()));
  if (auto* p = player.get()) {
    // Another leaderboard service may be installed, and it has no playerName; the cast then fails
    // and the name is left blank, as it is before sign-in.
    auto* lb = dynamic_cast<DesktopLeaderboardService*>(&GameManager::getInstance().leaderboard());
    p->setText(lb && lb->isAuthenticated() ? lb->playerName() : std::string());
  }
  // Without a template the texts above are still filled in, but no rows are built.
  if (!row || !row->parent()) return;
  // The clones of the last refresh go first, or each opening would stack another set on top.
  for (auto& r : rows_)
    if (r) world().destroy(r.get());
  rows_.clear();
  engine::Vec3 origin = row->transform().localPosition();
  // Rounded up so that the columns can hold every level: 25 levels in 2 columns give (25 + 2 - 1)
  // / 2 = 13 rows per column.
  int perColumn = (GameData::totalLevel + columns - 1) / std::max(1, columns);
  for (int level = 1; level <= GameData::totalLevel; ++level) {
    engine::SceneObject* r = world().instantiate(*row, row->parent());
    r->setName("row" + std::to_string(level));
    // Levels run down a column before the next one starts. With 13 per column and the default
    // spacing, level 15 has i = 14, so it sits in column 1, row 1: 300 to the right of the
    // template and 48 below it.
    int i = level - 1;
    r->transform().setLocalPosition({origin.x + rowSpacing.x * static_cast<float>(i / perColumn),
                                     origin.y - rowSpacing.y * static_cast<float>(i % perColumn), origin.z});
    r->setActive(true);
    int score = store::getInt("levelScore_" + std::to_string(level), 0);
    int stars = store::getInt("levelStar_" + std::to_string(level), 0);
    // The key's presence, not the value, marks a win, so a stored score of 0 shows as "0" and not
    // as "-".
    bool won = store::hasKey("levelScore_" + std::to_string(level));
    if (auto* o = r->findChild("level"))
      if (auto* t = o->getComponent<engine::UIText>()) t->setText(std::to_string(level));
    if (auto* o = r->findChild("score"))
      if (auto* t = o->getComponent<engine::UIText>()) t->setText(won ? std::to_string(score) : "-");
    // With 2 stars, star1 and star2 are enabled and star3 is disabled.
    for (int k = 1; k <= 3; ++k)
      if (auto* o = r->findChild("star" + std::to_string(k)))
        if (auto* img = o->getComponent<engine::UIImage>()) img->setEnabled(k <= stars);
    rows_.emplace_back(r);
  }
}

void LeaderboardPanel::OnClick(engine::SceneObject* g) {
  if (g && g->name() == "btnClose") {
    GameManager::getInstance().playSfx("click");
    // Only hidden, not destroyed, so showLeaderboard can find and open it again.
    object().setActive(false);
  }
}

LW_COMPONENT(LeaderboardPanel) {
  t.field("row", &LeaderboardPanel::row);
  t.field("total", &LeaderboardPanel::total);
  t.field("player", &LeaderboardPanel::player);
  t.field("columns", &LeaderboardPanel::columns);
  t.field("rowSpacing", &LeaderboardPanel::rowSpacing);
  t.message("OnClick", &LeaderboardPanel::OnClick);
}

// ---- installation --------------------------------------------------------------------------------

void installDesktopServices() {
  auto& gm = GameManager::getInstance();
  // The manager takes ownership of both services.
  gm.setAdService(std::make_unique<DesktopAdService>());
  gm.setLeaderboardService(std::make_unique<DesktopLeaderboardService>());
}

namespace {
// The constant exists for its initialiser, which registers the hook during static initialisation;
// the services themselves are created when the hook runs.
[[maybe_unused]] const bool installed = engine::addStartupHook([](engine::World&) { installDesktopServices(); });
}  // namespace

}  // namespace game

// The X server going away while the program works, as when it crashes or
// the link to it breaks: killed at random moments among plots and resizes,
// on both display paths. Every time the program ends with status 1 and
// one line of its own that names the display; never a signal, never the
// toolkit's text or a stale errno. PLANECURVE_SERVER_KILLS sets the trials
// a path (5).

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "gui/gui_fixture.h"

namespace gui {
namespace {

int Trials() {
    const char* text = std::getenv("PLANECURVE_SERVER_KILLS");
    return text ? std::atoi(text) : 5;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ServerLossTest : public GuiTest, public ::testing::WithParamInterface<DisplayPath> {
protected:
    void SetUp() override {}
};

TEST_P(ServerLossTest, EndsWithOneLineOfItsOwn) {
    std::mt19937 random(GetParam().shared_memory ? 20261218 : 20261219);
    for (int trial = 0; trial < Trials(); ++trial) {
        TearDown();  // the trial before's program, server and directory
        StartServer(2000, 1500, 24, -1, GetParam().shared_memory);
        const std::string stderr_path = directory_ + "/stderr.txt";
        program_ = std::make_unique<Program>(*server_, directory_, std::vector<std::string>{}, false, PLANECURVE_PATH,
                                             stderr_path);
        const Window window = screen_->WaitForWindow(kTitle);
        // Each action is taken by the server before the next; the program
        // works on them as the server goes.
        const int actions = 1 + int(random() % 12);
        std::string done;
        for (int i = 0; i < actions; ++i) {
            switch (random() % 3) {
                case 0:
                    ClickCentre(*screen_, window, kPlotImp);
                    done += " Plot_Imp";
                    break;
                case 1:
                    ClickCentre(*screen_, window, kPlotExp);
                    done += " Plot_Exp";
                    break;
                default:
                    screen_->Resize(window, 600 + int(random() % 1400), 600 + int(random() % 900));
                    done += " resize";
            }
        }
        const std::string display = server_->Name();
        screen_.reset();
        server_->Kill();
        const std::string context = "trial " + std::to_string(trial) + ", killed after" + done;
        EXPECT_EQ(program_->WaitForExit(std::chrono::seconds(30)), 1) << context;
        EXPECT_EQ(ReadFile(stderr_path), "planecurve: lost the connection to the X server on display " + display + "\n")
            << context;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ServerLossTest, kDisplayPaths, DisplayPathName);

}  // namespace
}  // namespace gui

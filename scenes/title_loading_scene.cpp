#include "app/scene_basics.hpp"
#include "app/title_loading_screen.hpp"
#include "scenes/scene_builders.hpp"
#include "speech/record_sender.hpp"
#include "ui/kit.hpp"
#include "ui/style.hpp"

namespace quillora {

void BuildTitleLoading(Engine&, Element& root) {
    BuildTitleLoadingScreen(root);
    // Records an earlier run left waiting go from the start; one waiting for more than a day is
    // worth a quiet line above the version.
    RecordSender& records = BuildRecordSender(root);
    ShowWaitingRecords(kit::Place(root, "RecordsWaitingLine", {0.5f, 0}, {680, 50}, {0, 110}), records,
                       style::VersionInk);
    AddSceneBasics(root);
}

}  // namespace quillora

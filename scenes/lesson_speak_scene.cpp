/*
 * Builds the lesson scene under one root element, then joins its parts by signals, taps and shared
 * pointers. The lesson core and title bar come first, because later builders take references to
 * them, and the lesson screen supplies the panel roots and masks that the media, vocabulary and
 * practice parts need. A loaded lesson spreads through `ModuleLoaded` to the translation toggle,
 * slow reading, media, vocabulary card and progress. Scored takes from both practice panels flow
 * into the one progress object, and the learning record is given the record sender.
 */
#include "app/scene_basics.hpp"
#include "app/system_ui.hpp"
#include "arbiter/sound_play_mgn.hpp"
#include "lesson/lesson_audio_follow.hpp"
#include "lesson/lesson_root.hpp"
#include "lesson/lesson_screen.hpp"
#include "lesson/lesson_sentence_btn.hpp"
#include "lesson/lesson_slow_reading.hpp"
#include "lesson/lesson_translation_toggle.hpp"
#include "lesson/lesson_ui.hpp"
#include "lesson/lesson_vocabulary.hpp"
#include "lesson/option_widgets.hpp"
#include "platform/core/engine.hpp"
#include "playback/lesson_media_areas.hpp"
#include "playback/model_speed.hpp"
#include "progress/progress_ui.hpp"
#include "scenes/scene_builders.hpp"
#include "scenes/system_parts.hpp"
#include "speech/learning_record.hpp"
#include "speech/lesson_progress.hpp"
#include "speech/practice_panels.hpp"
#include "speech/record_sender.hpp"
#include "speech/single_record_ui.hpp"
#include "speech/story_record_ui_root.hpp"
#include "ui/kit.hpp"
#include "ui/style.hpp"

namespace quillora {

namespace {
namespace layout = lesson_screen;
}  // namespace

void BuildLessonSpeak(Engine& engine, Element& root) {
    kit::Fill(root, "Background").AddImage("", style::Background);

    const LessonCore lesson = BuildLessonCore(root);
    kit::Place(root, "SoundPlayMgn", {0, 0}, {0, 0}).AddComponent<SoundPlayMgn>();

    // Title bar.
    Element& titleBar = kit::TopBand(root, "SystemTitle", 0, layout::TitleBarHeight);
    titleBar.AddImage("", style::BrandDeep);
    Label& title = kit::Text(titleBar, "", style::TitleFont, style::White, TextAlign::Center);
    title.bold = true;
    title.wrap = false;
    // A long lesson title is drawn smaller, then on two lines, never cut at both ends.
    title.shrinkToFit = 0.7f;
    auto& systemUi = kit::Place(root, "SystemUI", {0, 0}, {0, 0}).AddComponent<SystemUI>();
    // Bound before `BuildSystemParts` runs, which counts on the title bar being in place.
    systemUi.SystemTitle = titleBar;
    lesson.ctrl.MySys.Connect(systemUi, &SystemUI::LessonMode);
    // The model's speed, left of the 中 toggle at the bar's right end; the rows' slowed copies
    // share their clips' memory.
    const ModelSpeedPart speed = BuildModelSpeed(root, titleBar, layout::TranslationToggleWidth + 4,
                                                 LessonSentenceBtn::ClipLimits().budget);
    lesson.ui.ModelClips = &speed.clips;

    const LessonScreenPart screen = BuildLessonScreen(engine, root, lesson);
    lesson.root.ModuleLoaded.Connect(screen.translations, &LessonTranslationToggle::LessonLoaded);
    lesson.root.ModuleLoaded.Connect(screen.slowReading, &LessonSlowReading::LessonLoaded);
    screen.everyDayInstead.OnTap(systemUi, &SystemUI::SwitchToEveryDay, "SwitchToEveryDay");
    // Built ahead of the practice panels because their `TakeScored` signals, the row history and
    // the progress screen are all joined to it below.
    LessonProgress& progress =
        BuildLessonProgress(root, screen.kindTitle, screen.rowTemplate, screen.rowText, lesson.ui);

    const LessonMediaPart media = BuildLessonMedia(
        engine, root, {layout::TitleBarHeight, layout::KindTitleHeight, layout::ListTop, layout::ListHeight});
    // The braces make an `std::initializer_list<Element*>` whose array lives as long as `masks`,
    // so both loops may walk it. The loops dereference each pointer, so the screen must have set
    // all three masks by now.
    const auto masks = {screen.masks.SentenseMask.get(), screen.masks.SoundbtnMask.get(),
                        screen.masks.RecordbtnMask.get()};
    for (Element* mask : masks) media.areas.BusyMasks.Add(*mask);
    // A module without data is not passed on, as its audio and video could not be read.
    lesson.root.ModuleLoaded.Connect(media.areas, [](LessonMediaAreas& areas, const LessonDetail& module) {
        if (module.data) areas.SetLessonMedia(module.data->audio, module.data->video);
    });
    BuildLessonAudioFollow(root, lesson, media);

    // The vocabulary card over the list, the media cards' neighbour: one of them open at a time.
    const LessonVocabularyPart vocabulary = BuildLessonVocabulary(engine, root);
    lesson.root.ModuleLoaded.Connect(vocabulary.card, &VocabularyCard::SetLesson);
    lesson.ui.VocabularyChosen.Connect(vocabulary.card, &VocabularyCard::OpenEntry);
    // One half of the exclusion: opening a vocabulary entry closes both media cards. The
    // `CardOpened` connection below is the other half, so a new kind of card has to be joined in
    // both directions.
    vocabulary.card.Opened.Connect(media.areas, [](LessonMediaAreas& areas) {
        areas.CloseAudio();
        areas.CloseVideo();
    });
    media.areas.CardOpened.Connect(vocabulary.card, &VocabularyCard::Close);
    for (Element* mask : masks) vocabulary.card.BusyMasks.Add(*mask);

    BuildCharacterMenu(engine, root, lesson);

    const LessonPracticePart practice =
        BuildLessonPractice(root, lesson.ctrl, screen.masks, screen.singleRoot, screen.storyRoot);
    RecordSender& records = BuildRecordSender(root);
    // The same sender goes to `BuildSystemParts`, so the waiting-records line on the progress
    // screen tells of the records this lesson hands over.
    practice.record.Outbox = records;
    lesson.ctrl.MyRecord = &practice.record;
    lesson.ctrl.MyStoryUI = &practice.story;
    practice.single.TakeScored.Connect(progress, &LessonProgress::Record);
    practice.story.TakeScored.Connect(progress, &LessonProgress::Record);
    lesson.root.ModuleLoaded.Connect(progress, &LessonProgress::ModuleLoaded);
    BuildRowHistory(root, progress);
    // A run records by itself: it ends when the menu, a hint, the quit question or the tour
    // covers the screen, so nothing is recorded under a cover.
    const SystemParts system = BuildSystemParts(engine, root, systemUi, MainScene::Lesson, records);
    // Possible only now, since the covers are made by the call above. `SystemParts` holds
    // references, so this is the address of the component in the scene and stays valid after the
    // local `system` is gone.
    practice.story.Covers = &system.covers;
    system.progress.SentenceChosen.Connect(progress, &LessonProgress::OpenFromProgress);
    AddSceneBasics(root);
}

}  // namespace quillora

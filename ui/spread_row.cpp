/*
 * Fits the grid's columns to the children now shown, rechecking each frame so that showing or
 * hiding one takes effect.
 */
#include "ui/spread_row.hpp"

#include "platform/core/element.hpp"

namespace quillora {

void SpreadRow::Spread() {
    const Element& row = Owner();
    const GridLayout* grid = row.GetGridLayout();
    if (grid == nullptr) return;
    int shown = 0;
    for (std::size_t i = 0; i < row.ChildCount(); ++i) shown += row.Child(i).Shown() ? 1 : 0;
    // Nothing to divide the width by; the grid keeps its last settings.
    if (shown == 0) return;
    const float gaps = grid->spacing.x * static_cast<float>(shown - 1);
    // Row 720, margin 24, spacing 12, three shown: (720 - 48 - 24) / 3 = 216 each.
    const float width = (row.Width() - 2 * Margin - gaps) / static_cast<float>(shown);
    // Written only when it changes: a write asks for a layout pass.
    if (grid->columns == shown && grid->paddingLeft == Margin && grid->cellSize.x == width) return;
    GridLayout& edit = *Owner().GetGridLayout();
    edit.columns = shown;
    edit.paddingLeft = Margin;
    edit.cellSize.x = width;
}

}  // namespace quillora

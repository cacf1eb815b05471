/*
 * Makes the shared block on first demand with a count of 1 for the target itself; whoever gives up
 * the last count deletes it.
 */
#include "engine/core/Ref.h"

namespace engine {

Trackable::~Trackable() {
    if (!block_) return;
    block_->target = nullptr;
    if (--block_->count == 0) delete block_;
}

RefBlock* Trackable::refBlock() const {
    if (!block_) block_ = new RefBlock{const_cast<Trackable*>(this), 1};
    return block_;
}

}  // namespace engine

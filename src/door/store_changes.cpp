#include "door/store_changes.h"

#include <string>

#include "door/terminal_channel.h"

namespace zelphoria {
namespace {

SharedAdStore SharedStoreOf(DoorContext& context) {
  return SharedAdStore({context.ads, context.adsStamp, context.adsStampIsOwnSave}, context.files,
                       context.categories, context.clock);
}

LockWait LockWaitOf(DoorContext& context) {
  TerminalChannel& channel = context.channel;
  // Both callbacks hold the channel by reference, so the LockWait must not outlive it.
  return {context.lockWaitSeconds, [&channel] { channel.EndRunIfAsked(); },
          [&channel](const std::string& report) { channel.NoteForTheLog(report); }};
}

}  // namespace

void RefreshAdStore(DoorContext& context) { SharedStoreOf(context).Refresh(); }

StoreChange ChangeAdStore(DoorContext& context, const AdStoreChange& change) {
  return SharedStoreOf(context).Change(change, LockWaitOf(context));
}

ChangeOutcome StoreNewAd(DoorContext& context, int category, const Ad& ad) {
  return SharedStoreOf(context).StoreNewAd(category, ad, LockWaitOf(context));
}

ChangeOutcome RemoveShownAd(DoorContext& context, int category, int slot, const Ad& shown) {
  return SharedStoreOf(context).RemoveShownAd(category, slot, shown, LockWaitOf(context));
}

}  // namespace zelphoria

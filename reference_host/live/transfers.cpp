// ISO 15765-2 on the live bus: the module's long messages leave as segments paced by a peer's flow
// control, or by the host's own as the tester when no peer can answer; segments that peers send
// on the diagnostic identifiers are put back together for the module.
#include <algorithm>
#include <cstdio>

#include "isotp/diagnostic_ids.h"
#include "live/live_state.h"
#include "vexlo/records.h"

namespace {
// How long a sender waits for a flow control, and a receiver for the next consecutive frame: the
// standard's N_Bs and N_Cr.
const std::chrono::milliseconds kFlowControlWait(1000);
const std::chrono::milliseconds kSegmentWait(1000);
// Messages that may wait behind one under way on the same identifier.
const size_t kTransfersPerId = 64;

std::string describe(const LiveBus& bus, int network, uint32_t id) {
  char text[32];
  std::snprintf(text, sizeof text, " 0x%X", id);
  return bus.networks[network].interface + text;
}

bool sameIdentifier(const Transfer& a, const Transfer& b) {
  return a.network == b.network && a.sender.id == b.sender.id &&
         a.sender.extended == b.sender.extended;
}

// True for the first transfer on its identifier; the others wait behind it.
bool isActive(const LiveBus& bus, size_t position) {
  for (size_t i = 0; i < position; ++i) {
    if (sameIdentifier(bus.transfers[i], bus.transfers[position])) return false;
  }
  return true;
}

CanFrame stamped(LiveBus& bus, CanFrame frame) {
  frame.micros = liveMicros(bus);
  return frame;
}

// The host answers for the tester: "continue, no block limit, no gap".
void playTester(LiveBus& bus, Transfer& transfer) {
  const IsoTpSender& sender = transfer.sender;
  emitFrame(bus, transfer.network,
            stamped(bus, isoTpFlowControlFrame(transfer.partner, sender.extended, sender.fd,
                                               kIsoTpContinue, 0, 0)),
            nullptr, kFromHost);
  isoTpApplyFlowControl(transfer.sender, kIsoTpContinue, 0, 0);
  transfer.awaiting = false;
}

// Moves one transfer as far as it can go now; true when it is done.
bool advance(LiveBus& bus, Transfer& transfer, LiveClock::time_point now) {
  IsoTpSender& sender = transfer.sender;
  if (!transfer.started) {
    transfer.started = true;
    emitFrame(bus, transfer.network, stamped(bus, isoTpFirstFrame(sender)), nullptr, kFromHost);
    if (!transfer.hasPartner) {
      // Nobody answers on an identifier without a diagnostic partner: the segments follow at once.
      noteOnce(bus, "no partner" + describe(bus, transfer.network, sender.id),
               describe(bus, transfer.network, sender.id) + ": " +
                   std::to_string(sender.message.size()) +
                   " bytes leave as ISO 15765-2 segments without flow control, as no diagnostic "
                   "identifier answers this one");
      isoTpApplyFlowControl(sender, kIsoTpContinue, 0, 0);
    } else if (!networkHasPeers(bus, transfer.network)) {
      playTester(bus, transfer);
    } else {
      transfer.awaiting = true;
      transfer.due = now + kFlowControlWait;
    }
  }
  for (;;) {
    if (isoTpFinished(sender)) return true;
    if (transfer.awaiting) {
      if (now < transfer.due) return false;
      noteOnce(bus, "tester" + bus.networks[transfer.network].interface,
               describe(bus, transfer.network, transfer.partner) +
                   ": no flow control from the peers within 1000 ms; the host answers as the "
                   "tester");
      playTester(bus, transfer);
    }
    if (now < transfer.due) return false;
    emitFrame(bus, transfer.network, stamped(bus, isoTpNextConsecutiveFrame(sender)), nullptr,
              kFromHost);
    // Timed from the frame's leaving, which may come well after the round began: the receiver's
    // gap holds between the frames as they reach the bus.
    LiveClock::time_point sent = LiveClock::now();
    if (isoTpAwaitsFlowControl(sender)) {
      transfer.awaiting = true;
      transfer.due = sent + kFlowControlWait;
    } else {
      transfer.due = sent + std::chrono::microseconds(sender.separationMicros);
      // Without a gap the next frame follows in this round.
      now = sent;
    }
  }
}
}  // namespace

void startTransfer(LiveBus& bus, int network, uint32_t id, bool extended, const uint8_t* data,
                   int length) {
  Transfer transfer;
  transfer.network = network;
  transfer.sender.message.assign(data, data + length);
  transfer.sender.id = id;
  transfer.sender.extended = extended;
  transfer.sender.fd = bus.networks[network].fd;
  transfer.hasPartner =
      flowControlIdOf(bus.networks[network].diagnostic, id, extended, transfer.partner);
  size_t waiting = static_cast<size_t>(
      std::count_if(bus.transfers.begin(), bus.transfers.end(),
                    [&](const Transfer& other) { return sameIdentifier(other, transfer); }));
  if (waiting >= kTransfersPerId) {
    // Told once: a module that keeps sending would repeat it for every message.
    noteOnce(bus, "queue full" + describe(bus, network, id),
             describe(bus, network, id) + ": " + std::to_string(waiting) +
                 " segmented messages wait already; further ones are dropped");
    return;
  }
  bus.transfers.push_back(std::move(transfer));
}

void advanceTransfers(LiveBus& bus, LiveClock::time_point now) {
  for (size_t i = 0; i < bus.transfers.size();) {
    if (isActive(bus, i) && advance(bus, bus.transfers[i], now)) {
      bus.transfers.erase(bus.transfers.begin() + static_cast<long>(i));
      // The next one on that identifier may start now: look at all again from the start.
      i = 0;
      continue;
    }
    ++i;
  }
}

bool takeFlowControl(LiveBus& bus, int network, const CanFrame& frame) {
  int status = 0;
  uint8_t blockSize = 0;
  uint8_t separationTime = 0;
  if (!isoTpParseFlowControl(frame, status, blockSize, separationTime)) return false;
  for (size_t i = 0; i < bus.transfers.size(); ++i) {
    Transfer& transfer = bus.transfers[i];
    if (transfer.network != network || !transfer.awaiting || !transfer.hasPartner ||
        transfer.partner != frame.id || transfer.sender.extended != frame.extended ||
        !isActive(bus, i)) {
      continue;
    }
    LiveClock::time_point now = LiveClock::now();
    switch (isoTpApplyFlowControl(transfer.sender, status, blockSize, separationTime)) {
      case kIsoTpFlowGo:
        transfer.awaiting = false;
        transfer.due = now;
        break;
      case kIsoTpFlowWait:
        transfer.due = now + kFlowControlWait;
        break;
      case kIsoTpFlowAbort:
        liveNote(bus, describe(bus, network, transfer.sender.id) + ": the flow control (status " +
                          std::to_string(status) + ") ends the segmented message of " +
                          std::to_string(transfer.sender.message.size()) + " bytes; it is dropped");
        bus.transfers.erase(bus.transfers.begin() + static_cast<long>(i));
        break;
    }
    advanceTransfers(bus, now);
    return true;
  }
  return false;
}

bool receiveSegment(LiveBus& bus, int network, const CanFrame& frame) {
  Reception* reception = nullptr;
  for (Reception& candidate : bus.receptions) {
    if (candidate.network == network && candidate.id == frame.id &&
        candidate.extended == frame.extended) {
      reception = &candidate;
    }
  }
  if (reception == nullptr) {
    bus.receptions.push_back(Reception());
    reception = &bus.receptions.back();
    reception->network = network;
    reception->id = frame.id;
    reception->extended = frame.extended;
  }
  uint32_t partner = 0;
  // Without a partner the sender waits for no flow control, so none is sent.
  bool answers =
      flowControlIdOf(bus.networks[network].diagnostic, frame.id, frame.extended, partner);
  bool fd = bus.networks[network].fd;
  LiveClock::time_point now = LiveClock::now();
  switch (isoTpReceive(reception->receiver, frame, VEXLO_LONG_DATA_SIZE)) {
    case kIsoTpNoSegment:
      return true;
    case kIsoTpStarted:
      if (answers) {
        emitFrame(
            bus, network,
            stamped(bus, isoTpFlowControlFrame(partner, frame.extended, fd, kIsoTpContinue, 0, 0)),
            nullptr, kFromHost);
      }
      reception->deadline = now + kSegmentWait;
      return false;
    case kIsoTpTooLong:
      if (answers) {
        emitFrame(
            bus, network,
            stamped(bus, isoTpFlowControlFrame(partner, frame.extended, fd, kIsoTpOverflow, 0, 0)),
            nullptr, kFromHost);
      }
      liveNote(bus, describe(bus, network, frame.id) +
                        ": a segmented message longer than the module takes (" +
                        std::to_string(VEXLO_LONG_DATA_SIZE) + " bytes) is refused");
      return false;
    case kIsoTpMore:
      reception->deadline = now + kSegmentWait;
      return false;
    case kIsoTpComplete: {
      ReceivedMessage message;
      message.network = bus.networks[network].index;
      message.id = frame.id;
      // A message longer than a frame, as the long-format flag says.
      message.flags = VEXLO_FLAG_LONG_FORMAT;
      if (frame.extended) message.flags |= VEXLO_FLAG_EXTENDED_ID;
      message.micros = frame.micros;
      message.data.swap(reception->receiver.message);
      queueForModule(bus, std::move(message));
      return false;
    }
    case kIsoTpOutOfSequence:
      liveNote(bus, describe(bus, network, frame.id) +
                        ": a consecutive frame out of sequence; the segmented message is dropped");
      return false;
    case kIsoTpShortSegment:
      // Told once: a sender that does so does it to every message.
      noteOnce(bus,
               "short segment" + describe(bus, network, frame.id) + (frame.extended ? "x" : ""),
               describe(bus, network, frame.id) +
                   ": a consecutive frame shorter than the first frame before the message's end; "
                   "the segmented message is dropped");
      return false;
    case kIsoTpStray:
      return false;
  }
  return false;
}

void expireReceptions(LiveBus& bus, LiveClock::time_point now) {
  for (Reception& reception : bus.receptions) {
    IsoTpReceiver& receiver = reception.receiver;
    if (!receiver.active || now < reception.deadline) continue;
    receiver.active = false;
    liveNote(bus,
             describe(bus, reception.network, reception.id) + ": " +
                 std::to_string(receiver.message.size()) + " of " +
                 std::to_string(receiver.expected) +
                 " bytes of a segmented message, then no consecutive frame within 1000 ms; it is "
                 "dropped");
  }
}

LiveClock::time_point nextTransferEvent(const LiveBus& bus, LiveClock::time_point limit) {
  LiveClock::time_point next = limit;
  for (size_t i = 0; i < bus.transfers.size(); ++i) {
    if (isActive(bus, i)) next = std::min(next, bus.transfers[i].due);
  }
  for (const Reception& reception : bus.receptions) {
    if (reception.receiver.active) next = std::min(next, reception.deadline);
  }
  return next;
}

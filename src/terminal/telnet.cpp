#include "terminal/telnet.h"

namespace zelphoria {

namespace {

using namespace telnet;

constexpr char Byte(unsigned char value) { return static_cast<char>(value); }

constexpr char openingBytes[] = {
    Byte(iac), Byte(will), Byte(echo),   Byte(iac), Byte(will), Byte(suppressGoAhead),
    Byte(iac), Byte(will), Byte(binary), Byte(iac), Byte(doIt), Byte(binary),
};

bool DoorOffers(unsigned char option) {
  return option == echo || option == suppressGoAhead || option == binary;
}

constexpr char askingBytes[] = {
    Byte(iac), Byte(doIt), Byte(terminalType), Byte(iac), Byte(doIt), Byte(windowSize),
};

void Reply(std::string& replies, unsigned char verb, unsigned char option) {
  replies.push_back(Byte(iac));
  replies.push_back(Byte(verb));
  replies.push_back(Byte(option));
}

}  // namespace

std::string TelnetOpening(bool askTerminal) {
  std::string opening(openingBytes, sizeof openingBytes);
  if (askTerminal) opening.append(askingBytes, sizeof askingBytes);
  return opening;
}

std::string TelnetTerminalTypeRequest() {
  return {Byte(iac), Byte(sb), Byte(terminalType), Byte(send), Byte(iac), Byte(se)};
}

std::string TelnetEncode(std::string_view doorBytes) {
  std::string out;
  out.reserve(doorBytes.size() + 8);
  for (const char c : doorBytes) {
    out.push_back(c);
    if (static_cast<unsigned char>(c) == iac) out.push_back(c);
  }
  return out;
}

TelnetDecoder::TelnetDecoder(bool askTerminal) : askTerminal_(askTerminal) {
  for (const unsigned char option : {echo, suppressGoAhead, binary}) {
    door_.state[option] = OptionState::offered;
  }
  caller_.state[binary] = OptionState::offered;
  if (askTerminal) {
    caller_.state[terminalType] = OptionState::offered;
    caller_.state[windowSize] = OptionState::offered;
  }
}

bool TelnetDecoder::AsksCallerFor(unsigned char option) const {
  return option == binary || (askTerminal_ && (option == terminalType || option == windowSize));
}

TelnetReceived TelnetDecoder::Take(std::string_view received) {
  TelnetReceived out;
  out.keys.reserve(received.size());
  for (const char c : received) {
    const auto byte = static_cast<unsigned char>(c);
    switch (stage_) {
      case Stage::data:
        TakeData(byte, out);
        break;
      case Stage::command:
        TakeCommand(byte, out);
        break;
      case Stage::option:
        Negotiate(verb_, byte, out.replies);
        stage_ = Stage::data;
        break;
      case Stage::subnegotiation:
        TakeSubnegotiation(byte, out);
        break;
      case Stage::subnegotiationCommand:
        TakeSubnegotiationCommand(byte, out);
        break;
    }
  }
  return out;
}

void TelnetDecoder::TakeData(unsigned char byte, TelnetReceived& out) {
  if (byte == iac) {
    stage_ = Stage::command;
    return;
  }
  // Commands between CR and its NUL or LF leave the pair a pair.
  if (enter_.IsKey(byte)) out.keys.push_back(Byte(byte));
}

void TelnetDecoder::TakeCommand(unsigned char byte, TelnetReceived& out) {
  stage_ = Stage::data;
  if (byte == iac) {
    if (enter_.IsKey(iac)) out.keys.push_back(Byte(iac));
  } else if (byte >= will) {
    verb_ = byte;
    stage_ = Stage::option;
  } else if (byte == sb) {
    subnegotiationBytes_ = 0;
    keptLength_ = 0;
    stage_ = Stage::subnegotiation;
  }
  // Any other command (no operation, go ahead, are you there, break, a
  // stray end of subnegotiation, ...) is simply taken out.
}

void TelnetDecoder::TakeSubnegotiation(unsigned char byte, TelnetReceived& out) {
  if (++subnegotiationBytes_ > longestSubnegotiation) {
    stage_ = Stage::data;
    TakeData(byte, out);
  } else if (byte == iac) {
    stage_ = Stage::subnegotiationCommand;
  } else {
    KeepSubnegotiationByte(byte);
  }
}

void TelnetDecoder::KeepSubnegotiationByte(unsigned char byte) {
  if (keptLength_ < kept_.size()) kept_[keptLength_++] = byte;
}

void TelnetDecoder::TakeHints() {
  if (!askTerminal_ || keptLength_ == 0) return;
  if (kept_[0] == terminalType && keptLength_ >= 2 && kept_[1] == is) {
    std::string type;
    for (std::size_t at = 2; at < keptLength_ && type.size() < longestTerminalType; ++at) {
      // A name is printable ASCII; anything else is no part of one.
      if (kept_[at] > ' ' && kept_[at] < 127) type.push_back(Byte(kept_[at]));
    }
    hints_.type = type;
  } else if (kept_[0] == windowSize && keptLength_ == 5) {
    hints_.width = kept_[1] * 256 + kept_[2];
    hints_.height = kept_[3] * 256 + kept_[4];
  }
}

void TelnetDecoder::TakeSubnegotiationCommand(unsigned char byte, TelnetReceived& out) {
  if (byte == iac) {  // a 255 within it
    KeepSubnegotiationByte(byte);
    stage_ = Stage::subnegotiation;
  } else if (byte == se) {
    TakeHints();
    stage_ = Stage::data;
  } else {
    // A command where only SE may stand: the subnegotiation was never
    // ended, and this is the command after it.
    TakeCommand(byte, out);
  }
}

void TelnetDecoder::Negotiate(unsigned char verb, unsigned char option, std::string& replies) {
  switch (verb) {
    case doIt:
      Enable(door_, DoorOffers(option), option, will, wont, replies);
      break;
    case dont:
      Disable(door_, option, wont, replies);
      break;
    case will:
      Enable(caller_, AsksCallerFor(option), option, doIt, dont, replies);
      // The name is sent only when asked for, once the caller agrees.
      if (option == terminalType && AsksCallerFor(option) && !terminalTypeAsked_) {
        terminalTypeAsked_ = true;
        replies += TelnetTerminalTypeRequest();
      }
      break;
    default:  // wont
      Disable(caller_, option, dont, replies);
      break;
  }
}

// A request to turn an option on. The answer to an offer of the door's, or
// a request for what is on already, gets no reply.
void TelnetDecoder::Enable(Side& side, bool supported, unsigned char option, unsigned char accept,
                           unsigned char refuse, std::string& replies) {
  if (!supported) {
    // A client asks the door for a timing mark each time it flushes its
    // output, and shows nothing until the answer comes.
    const bool answeredEachTime = &side == &door_ && option == timingMark;
    if (!side.refused[option] || answeredEachTime) Reply(replies, refuse, option);
    side.refused[option] = true;
    return;
  }
  if (side.state[option] == OptionState::off) Reply(replies, accept, option);
  side.state[option] = OptionState::on;
}

// A demand to turn an option off, which must be granted. A refusal of the
// door's offer, or a demand for what is off already, gets no reply.
void TelnetDecoder::Disable(Side& side, unsigned char option, unsigned char confirm,
                            std::string& replies) {
  if (side.state[option] == OptionState::on) Reply(replies, confirm, option);
  side.state[option] = OptionState::off;
}

}  // namespace zelphoria

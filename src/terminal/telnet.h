#pragma once
// Telnet spoken by the door itself, for a caller on a raw telnet socket: the
// opening offer, the caller's bytes turned into keys and replies, and the
// door's bytes made safe for the connection. Pure byte work; the connection
// that carries the bytes lives elsewhere.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "terminal/enter_key.h"
#include "terminal/host.h"

namespace zelphoria {

namespace telnet {

constexpr unsigned char se = 240;    // end of a subnegotiation
constexpr unsigned char sb = 250;    // start of a subnegotiation
constexpr unsigned char will = 251;  // the sender will (or does) use an option
constexpr unsigned char wont = 252;
constexpr unsigned char doIt = 253;  // the sender asks the receiver to use it
constexpr unsigned char dont = 254;
constexpr unsigned char iac = 255;  // the byte before every command

constexpr unsigned char binary = 0;
constexpr unsigned char echo = 1;
constexpr unsigned char suppressGoAhead = 3;
// Asked for again each time a client wants its output flushed up to a
// mark; it shows nothing until it has an answer.
constexpr unsigned char timingMark = 6;
// Asked of the caller when the door asks the terminal what it is.
constexpr unsigned char terminalType = 24;
constexpr unsigned char windowSize = 31;  // NAWS
constexpr unsigned char is = 0;           // TERMINAL-TYPE IS name
constexpr unsigned char send = 1;         // TERMINAL-TYPE SEND
// The longest terminal-type name kept (longer ones are cut).
constexpr std::size_t longestTerminalType = 40;

// The longest subnegotiation skipped as one: past it, the bytes are keys
// again, so a client that never ends one cannot swallow the caller's keys
// for good. Real ones (terminal type, window size) are far shorter.
constexpr std::size_t longestSubnegotiation = 1024;

}  // namespace telnet

// IAC SB TERMINAL-TYPE SEND IAC SE: the door asks for the terminal's name.
std::string TelnetTerminalTypeRequest();

// What a character-mode door offers at the start: it echoes, it sends no
// go-ahead, and both sides send binary. `askTerminal` also asks the caller
// for its terminal's type and window size.
std::string TelnetOpening(bool askTerminal = false);

// The door's bytes of one write as they go on the connection: every byte
// 255 doubled, nothing else changed, so one write stays one write.
std::string TelnetEncode(std::string_view doorBytes);

// What the caller's bytes of one read gave.
struct TelnetReceived {
  std::string keys;     // the caller's keys, in order
  std::string replies;  // to send back, as they are (never encoded)
};

// The caller's side of the connection, fed each read as it comes: commands
// may be split anywhere between reads. Assumes TelnetOpening() went out
// before the first read. Its state is of fixed size whatever it is fed.
//
// Options offered are taken when asked for and given up when refused; any
// other request is refused once and then ignored (but for the timing
// mark, whose every request waits for its answer), and an answer is never
// answered, so two sides cannot negotiate for ever. Enter is one key: the
// NUL or LF a client sends right after CR is dropped.
//
// `askTerminal` matches TelnetOpening(true): the caller's terminal type is
// asked for once, when the caller agrees to send it, and what the caller
// tells of its terminal and window size is kept as hints.
class TelnetDecoder {
 public:
  explicit TelnetDecoder(bool askTerminal = false);

  TelnetReceived Take(std::string_view received);
  // The terminal's type and window size, as far as the caller told them.
  const CallerTerminalHints& hints() const { return hints_; }

 private:
  // Whether an option is on, for one side of the connection.
  enum class OptionState : unsigned char {
    off,
    offered,  // asked for by the door; the answer has not come
    on,
  };
  enum class Stage : unsigned char {
    data,
    command,  // after IAC
    option,   // after IAC and WILL, WONT, DO or DONT
    subnegotiation,
    subnegotiationCommand,  // after IAC within a subnegotiation
  };
  struct Side {
    std::array<OptionState, 256> state{};
    std::array<bool, 256> refused{};  // a request already turned down
  };

  void TakeData(unsigned char byte, TelnetReceived& out);
  void TakeCommand(unsigned char byte, TelnetReceived& out);
  void TakeSubnegotiation(unsigned char byte, TelnetReceived& out);
  void TakeSubnegotiationCommand(unsigned char byte, TelnetReceived& out);
  void Negotiate(unsigned char verb, unsigned char option, std::string& replies);
  void Enable(Side& side, bool supported, unsigned char option, unsigned char accept,
              unsigned char refuse, std::string& replies);
  void Disable(Side& side, unsigned char option, unsigned char confirm, std::string& replies);
  bool AsksCallerFor(unsigned char option) const;
  void KeepSubnegotiationByte(unsigned char byte);
  // What an ended subnegotiation told of the terminal.
  void TakeHints();

  Stage stage_ = Stage::data;
  unsigned char verb_ = 0;               // the WILL, WONT, DO or DONT of Stage::option
  std::size_t subnegotiationBytes_ = 0;  // skipped so far in the current one
  EnterPairs enter_;                     // the NUL or LF of CR NUL and CR LF
  Side door_;                            // what the door does (DO and DONT ask it)
  Side caller_;                          // what the caller does (WILL and WONT tell it)
  bool askTerminal_ = false;
  bool terminalTypeAsked_ = false;
  // The start of the current subnegotiation, its option first.
  std::array<unsigned char, telnet::longestTerminalType + 2> kept_{};
  std::size_t keptLength_ = 0;
  CallerTerminalHints hints_;
};

}  // namespace zelphoria

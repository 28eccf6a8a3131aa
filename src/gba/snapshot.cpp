// Core snapshots: the whole machine state as one flat little-endian byte
// vector of fixed-size fields in a fixed order, checked strictly on load.
#include "gba/gba.h"

#include <memory>
#include <utility>

namespace talvenmor::gba {

namespace {

constexpr char kMagic[8] = {'R', 'E', 'D', 'O', 'Z', 'E', 'D', 'O'};
constexpr u32 kVersion = 1;
constexpr u32 kLayoutTag = 0xCD56F5CB;
// Older layout: the FIFO records were 88 bytes, of which the first 44 still count.
constexpr u32 kOldLayoutTag = 0x6B46E523;
constexpr std::size_t kHeaderSize = 17;
constexpr std::size_t kSnapshotSize = 506740;

constexpr const char* kTruncated = "The save state is truncated.";
constexpr const char* kNotOurs = "This is not a Talvenmor save state.";
constexpr const char* kOtherVersion =
    "This save state was made by a different version of Talvenmor and can't be loaded.";
constexpr const char* kOtherBuild =
    "This save state was made by a different build of Talvenmor and can't be loaded.";
constexpr const char* kExtraData = "The save state has unexpected extra data.";
constexpr const char* kBiosMismatch =
    "This save state was made with a different BIOS setting at a moment that can't be converted "
    "(the BIOS or an interrupt was running). Switch the BIOS setting back to load it.";

// Appends fields; never fails.
struct Writer {
  std::vector<u8>& out;

  template <typename T>
  void field(const T& v) {
    const u8* p = reinterpret_cast<const u8*>(&v);
    out.insert(out.end(), p, p + sizeof(T));
  }
  void flag(bool v) { out.push_back(v ? 1 : 0); }
  void pad(std::size_t n) { out.insert(out.end(), n, 0); }
};

// A cursor over the input: each field is copied whole or not at all.
struct Reader {
  const u8* p;
  std::size_t left;
  bool ok = true;

  bool take(void* dst, std::size_t n) {
    if (!ok || left < n) {
      ok = false;
      return false;
    }
    if (dst) std::memcpy(dst, p, n);
    p += n;
    left -= n;
    return true;
  }
  template <typename T>
  void field(T& v) {
    take(&v, sizeof(T));
  }
  void flag(bool& v) {
    u8 b = 0;
    if (take(&b, 1)) v = b != 0;
  }
  void pad(std::size_t n) { take(nullptr, n); }
};

// The body in snapshot order. G is Gba (loading) or const Gba (saving); the
// units with records of their own list their fields beside the record.
template <typename S, typename G>
void body(S& s, G& g, bool old_fifo_layout) {
  s.field(g.ewram);
  s.field(g.iwram);
  s.field(g.io);
  s.field(g.palette);
  s.field(g.vram);
  s.field(g.oam);
  s.field(g.save_ram);
  s.flag(g.save_dirty);

  s.field(g.cpu.r);
  s.field(g.cpu.cpsr);
  s.field(g.cpu.bank_sp);
  s.field(g.cpu.bank_lr);
  s.field(g.cpu.spsr);
  s.field(g.cpu.fiq_hi);
  s.field(g.cpu.usr_hi);
  s.field(g.cpu.pc);
  s.flag(g.halted);
  s.flag(g.intr_wait);
  s.field(g.bios_latch);
  s.field(g.open_bus_value);
  s.field(g.wait_n);
  s.field(g.wait_s);
  s.field(g.keys);

  for (auto& d : g.dma) serialize(s, d);
  for (auto& t : g.timers) serialize(s, t);
  serialize(s, g.video);
  s.field(g.framebuffer);
  s.field(g.frame_count);
  // The video unit's switch-on lines ride in spare bytes of the sound record.
  serialize(s, g.sound, g.video.switch_on_line, old_fifo_layout);

  s.field(g.eeprom_size);
  s.field(g.eeprom.bits);
  s.field(g.eeprom.write_count);
  s.field(g.eeprom.address);
  s.field(g.eeprom.read_count);
}

// Values this core never produces and would index memory with or loop on:
// such a snapshot was damaged or made by hand.
bool plausible(const Gba& g) {
  if (g.eeprom_size != 512 && g.eeprom_size != 8192) return false;
  for (const auto& f : g.sound.fifo) {
    if (f.read_pos >= f.buffer.size() || f.count > f.buffer.size()) return false;
  }
  // Cycle counters beyond their period would make the next step catch up
  // on millions of lines or samples at once.
  if (g.video.line_cycles >= kCyclesPerLine || g.sound.sample_accum >= kSampleCycles || g.sound.seq_accum >= kSequencerCycles)
    return false;
  // Instructions sit on their own size: the fetch reads whole ones.
  if (g.cpu.pc & ((g.cpu.cpsr & psr::T) ? 1u : 3u)) return false;
  return g.video.vcount < kLinesPerFrame;
}

// Replaces `out` with the snapshot of `g`, reusing its storage.
void write_snapshot(const Gba& g, std::vector<u8>& out) {
  out.clear();
  out.reserve(kSnapshotSize);
  Writer w{out};
  w.field(kMagic);
  w.field(kVersion);
  w.field(kLayoutTag);
  w.flag(g.bios_loaded);
  body(w, g, false);
}

}  // namespace

std::vector<u8> Gba::save_state() const {
  std::vector<u8> out;
  write_snapshot(*this, out);
  return out;
}

void Gba::save_checkpoint(Checkpoint& into) const {
  write_snapshot(*this, into.snapshot);
  into.dirty_frames = dirty_frames;
  into.scene = scene;
  into.wide_framebuffer = wide_framebuffer;
  into.drawn = drawn;
}

void Gba::restore_checkpoint(const Checkpoint& from) {
  if (from.snapshot.size() < kHeaderSize) return;
  // Our own snapshot of this very console: no checks, no scratch console.
  Reader in{from.snapshot.data() + kHeaderSize, from.snapshot.size() - kHeaderSize};
  body(in, *this, false);
  forget_step();
  dirty_frames = from.dirty_frames;
  scene = from.scene;
  wide_framebuffer = from.wide_framebuffer;
  drawn = from.drawn;
}

void Gba::forget_step() {
  cpu.branched = false;
  step_cycles = 0;
  clear_pending();
  fetch_span = 0;
  frame_done = false;
  timer_due = timer_cycles_to_overflow();
  audio_out.clear();
  audio_begin = 0;
}

bool Gba::load_state(const std::vector<u8>& bytes, std::string* error) {
  auto fail = [error](const char* message) {
    if (error) *error = message;
    return false;
  };
  if (bytes.size() < 8) return fail(kTruncated);
  if (std::memcmp(bytes.data(), kMagic, 8) != 0) return fail(kNotOurs);
  if (bytes.size() < 12 || get32(bytes.data() + 8) != kVersion) return fail(kOtherVersion);
  if (bytes.size() < kHeaderSize) return fail(kTruncated);
  const u32 tag = get32(bytes.data() + 12);
  if (tag != kLayoutTag && tag != kOldLayoutTag) return fail(kOtherBuild);
  const bool snapshot_bios = bytes[16] != 0;

  // Everything is parsed into a scratch console first, so that a bad
  // snapshot leaves this one untouched.
  auto scratch = std::make_unique<Gba>(std::vector<u8>{}, std::filesystem::path{});
  Reader in{bytes.data() + kHeaderSize, bytes.size() - kHeaderSize};
  body(in, *scratch, tag == kOldLayoutTag);
  if (!in.ok) return fail(kTruncated);
  if (in.left != 0) return fail(kExtraData);
  if (!plausible(*scratch)) return fail(kNotOurs);
  // The wait-state tables follow WAITCNT; other values would charge any
  // number of cycles per access.
  const auto wait_n_stored = scratch->wait_n;
  const auto wait_s_stored = scratch->wait_s;
  scratch->update_waitstates();
  if (scratch->wait_n != wait_n_stored || scratch->wait_s != wait_s_stored) return fail(kNotOurs);
  // The converter reads an interrupted SWI in the ROM from this console, which
  // runs the same game; the scratch console has no ROM.
  if (snapshot_bios != bios_loaded && !convert_bios_mode(*scratch, snapshot_bios)) return fail(kBiosMismatch);

  // The (possibly converted) body crosses over in the current layout.
  std::vector<u8> checked;
  checked.reserve(kSnapshotSize);
  Writer out{checked};
  body(out, std::as_const(*scratch), false);
  Reader back{checked.data(), checked.size()};
  body(back, *this, false);
  forget_step();
  // The battery memory of the snapshot reaches the file only once the game changes it again.
  save_dirty = false;
  dirty_frames = 0;
  scene = {};
  forget_drawn_lines();
  return true;
}

}  // namespace talvenmor::gba

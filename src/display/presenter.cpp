/*
 * Takes each frame from console pixels to the window. draw converts the 15-bit frame through the
 * colour tables, blends it with the previous frame and uploads it to a streaming texture. redraw
 * then clears the output, places the picture by compute_layout (optionally through a sharp
 * prescaled copy), multiplies in the overlay texture, and draws the banner and the timed message.
 * The frame, prescale and overlay textures are rebuilt only when their sizes or the overlay key
 * change. A pending screenshot is read last in redraw, so it holds everything drawn.
 */
#include "display/presenter.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "display/layout.h"
#include "display/overlay.h"
#include "gba/gba.h"

namespace talvenmor::display {
namespace {

constexpr int kFrameHeight = gba::kScreenHeight;
constexpr int kMaxFrameWidth = gba::kLineWidth;  // widest widescreen frame

// Text boxes, in units of the text scale.
constexpr int kGlyph = 8;
// The line pitch exceeds the 8-pixel glyph to leave a gap between text rows.
constexpr int kLineStep = 11;
constexpr int kBoxMargin = 6;
constexpr int kBoxPadding = 6;
constexpr SDL_Color kBoxColor = {10, 20, 48, 220};
constexpr SDL_Color kTextColor = {226, 214, 150, 255};

// Nulls the pointer so later checks see the texture as gone and it is never destroyed twice.
void destroy(SDL_Texture*& texture) {
  if (texture) SDL_DestroyTexture(texture);
  texture = nullptr;
}

SDL_Texture* make_texture(SDL_Renderer* renderer, SDL_TextureAccess access, int w, int h, SDL_ScaleMode scale,
                          SDL_BlendMode blend) {
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, access, w, h);
  if (!texture) return nullptr;
  SDL_SetTextureScaleMode(texture, scale);
  SDL_SetTextureBlendMode(texture, blend);
  return texture;
}

SDL_FRect to_frect(int x, int y, int w, int h) {
  return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h)};
}

}  // namespace

Presenter::Presenter(SDL_Renderer* renderer, SettingsIO io) : renderer_(renderer), io_(std::move(io)) {
  reload();
  if (renderer_) SDL_SetRenderLogicalPresentation(renderer_, 0, 0, SDL_LOGICAL_PRESENTATION_DISABLED);
}

Presenter::~Presenter() {
  destroy(frame_texture_);
  destroy(scaled_texture_);
  destroy(overlay_texture_);
}

void Presenter::reload() {
  if (io_.get) settings_ = load(io_.get);
}

void Presenter::draw(const uint16_t* frame, int width, std::string_view banner) {
  width = std::clamp(width, 1, kMaxFrameWidth);
  if (frame && renderer_) {
    // The texture is recreated only when the frame width changes, as when widescreen is turned on
    // or off.
    if (!frame_texture_ || width != frame_width_) {
      destroy(frame_texture_);
      // Alpha is always 255: no blending keeps the software renderer on its plain copy.
      frame_texture_ = make_texture(renderer_, SDL_TEXTUREACCESS_STREAMING, width, kFrameHeight,
                                    SDL_SCALEMODE_NEAREST, SDL_BLENDMODE_NONE);
      frame_width_ = width;
    }
    const int count = width * kFrameHeight;
    // Resizing reuses the same storage while the width holds.
    pixels_.resize(count);
    colors_.convert(frame, pixels_.data(), count, settings_.color);
    // Blending runs on converted output colours and before the upload, so the texture receives the
    // blended frame.
    blender_.process(pixels_.data(), count, settings_.blend);
    // The pitch is 4 bytes per ARGB8888 pixel.
    if (frame_texture_) SDL_UpdateTexture(frame_texture_, nullptr, pixels_.data(), width * 4);
  }
  redraw(banner);
}

void Presenter::present(const uint16_t* frame, int width, std::string_view banner) {
  draw(frame, width, banner);
  if (renderer_) SDL_RenderPresent(renderer_);
}

SDL_Texture* Presenter::prescaled_source(int factor) {
  const int w = factor * frame_width_, h = factor * kFrameHeight;
  if (!scaled_texture_ || w != scaled_width_ || h != scaled_height_) {
    destroy(scaled_texture_);
    scaled_texture_ =
        make_texture(renderer_, SDL_TEXTUREACCESS_TARGET, w, h, SDL_SCALEMODE_LINEAR, SDL_BLENDMODE_NONE);
    scaled_width_ = w;
    scaled_height_ = h;
  }
  // When the target texture cannot be made or bound, the plain frame texture is drawn instead;
  // only the sharp prescale is lost.
  if (!scaled_texture_ || !SDL_SetRenderTarget(renderer_, scaled_texture_)) return frame_texture_;
  // The frame texture scales by nearest neighbour into the larger target. The target's linear mode
  // then smooths only the final step down to the window.
  SDL_RenderTexture(renderer_, frame_texture_, nullptr, nullptr);
  // Restores the window as the render target before the main drawing continues.
  SDL_SetRenderTarget(renderer_, nullptr);
  return scaled_texture_;
}

void Presenter::redraw(std::string_view banner) {
  if (!frame_texture_ || !renderer_) return;
  // draw_text_lines changes the render scale, so it is reset here to lay out in output pixels.
  SDL_SetRenderScale(renderer_, 1.0f, 1.0f);
  int out_w = 0, out_h = 0;
  SDL_GetCurrentRenderOutputSize(renderer_, &out_w, &out_h);
  const Layout layout = compute_layout(out_w, out_h, settings_.scale, frame_width_, kFrameHeight);

  SDL_Texture* source = layout.prescale > 1 ? prescaled_source(layout.prescale) : frame_texture_;
  const SDL_FRect dest = to_frect(layout.x, layout.y, layout.w, layout.h);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderTexture(renderer_, source, nullptr, &dest);

  // The key holds everything the mask depends on: picture size, frame width, overlay kind and
  // strength. The MOD blend then multiplies the picture by the mask.
  update_overlay({layout.w, layout.h, frame_width_, static_cast<int>(settings_.overlay), settings_.overlay_strength});
  if (overlay_texture_) SDL_RenderTexture(renderer_, overlay_texture_, nullptr, &dest);

  if (!banner.empty()) {
    banner_line_[0].assign(banner);  // reuses its storage while a remap prompt stays up
    draw_text_lines(banner_line_, true);
  }
  if (!message_lines_.empty()) {
    // An expired message is cleared on the first redraw after its deadline.
    if (clock_() < message_until_) {
      draw_text_lines(message_lines_, false);
    } else {
      message_lines_.clear();
    }
  }
  if (!screenshot_path.empty()) save_screenshot();
}

void Presenter::update_overlay(const OverlayKey& key) {
  // The key starts with strength -1, so the first call always builds.
  if (key == overlay_key_) return;
  overlay_key_ = key;
  destroy(overlay_texture_);
  // Counts every rebuild, whether or not a mask results; tests read it through overlay_builds.
  ++overlay_builds_;
  if (build_overlay(static_cast<Overlay>(key.kind), key.strength, key.width, key.height, overlay_pixels_,
                    key.frame_width, kFrameHeight)) {
    overlay_texture_ = make_texture(renderer_, SDL_TEXTUREACCESS_STATIC, key.width, key.height,
                                    SDL_SCALEMODE_NEAREST, SDL_BLENDMODE_MOD);
    // A failed upload drops the texture, so no overlay is drawn instead of a blank one.
    if (overlay_texture_ && !SDL_UpdateTexture(overlay_texture_, nullptr, overlay_pixels_.data(), key.width * 4)) {
      destroy(overlay_texture_);
    }
  }
  // A full-window mask is large; it lives in the texture, not here.
  std::vector<uint32_t>().swap(overlay_pixels_);
}

void Presenter::save_screenshot() {
  // Clearing the path before saving means a failed save is logged once, not retried every redraw.
  const std::string path = std::exchange(screenshot_path, {});
  SDL_Surface* surface = SDL_RenderReadPixels(renderer_, nullptr);
  if (!surface || !SDL_SaveBMP(surface, path.c_str())) {
    SDL_Log("talvenmor: could not save %s: %s", path.c_str(), SDL_GetError());
  }
  if (surface) SDL_DestroySurface(surface);
}

void Presenter::show_message(std::string_view text, double seconds) {
  message_lines_.clear();
  size_t start = 0;
  while (start < text.size()) {
    // find gives npos after the last line feed, which is clamped to the end. A trailing line feed
    // adds no empty line, while two in a row add one.
    const size_t end = std::min(text.find('\n', start), text.size());
    message_lines_.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  const uint64_t now = clock_();
  // Negative or NaN durations expire at once; huge ones are capped well short of overflow.
  const double ns = std::clamp(std::isnan(seconds) ? 0.0 : seconds, 0.0, 1e9) * 1e9;
  // Example: 2.5 seconds sets the deadline 2,500,000,000 ns after now.
  message_until_ = now + static_cast<uint64_t>(ns);
}

void Presenter::draw_text_lines(const std::vector<std::string>& lines, bool at_top) {
  if (lines.empty() || !renderer_) return;
  int out_w = 0, out_h = 0;
  SDL_GetCurrentRenderOutputSize(renderer_, &out_w, &out_h);
  // One text step per 480x320 of output, at least 1; 1920x1080 gives min(4, 3) = 3.
  const int scale = std::max(1, std::min(out_w / 480, out_h / 320));

  size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, line.size());
  // Sized for the longest line plus padding, but never wider than the output in scaled units minus
  // both margins.
  const int box_w = static_cast<int>(
      std::min<size_t>(kGlyph * longest + 2 * kBoxPadding, std::max(0, out_w / scale - 2 * kBoxMargin)));
  // Example: two lines give a box 31 units high.
  const int box_h = kLineStep * static_cast<int>(lines.size()) + 9;
  const int x = kBoxMargin;
  // Bottom boxes are placed from the output height divided by the text scale, since drawing
  // happens in scaled units.
  const int y = at_top ? kBoxMargin : out_h / scale - box_h - kBoxMargin;

  SDL_SetRenderScale(renderer_, static_cast<float>(scale), static_cast<float>(scale));
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, kBoxColor.r, kBoxColor.g, kBoxColor.b, kBoxColor.a);
  const SDL_FRect box = to_frect(x, y, box_w, box_h);
  SDL_RenderFillRect(renderer_, &box);
  SDL_SetRenderDrawColor(renderer_, kTextColor.r, kTextColor.g, kTextColor.b, kTextColor.a);
  for (size_t i = 0; i < lines.size(); ++i) {
    SDL_RenderDebugText(renderer_, static_cast<float>(x + kBoxPadding),
                        static_cast<float>(y + kBoxPadding + kLineStep * static_cast<int>(i)), lines[i].c_str());
  }
  // Restores unit scale so later drawing is in output pixels again.
  SDL_SetRenderScale(renderer_, 1.0f, 1.0f);
}

}  // namespace talvenmor::display

#pragma once
// The manifest's pictures (drawn into the build's resources) put into the folder the
// bitmap cache of the toolkit tests reads, and the same PNG files read by Cairo
// directly, so that a test can draw its own reference of what a control should show.
#include "KitTestSupport.h"
#include "ToolkitTestSupport.h"

#include "DrawContext.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

namespace manifestpics {

inline std::string fileName(int id)
{
    char name[32];
    std::snprintf(name, sizeof name, "bmp%05d.png", id);
    return name;
}

// Copies the pictures of the ids into the cache's folder; call before the cache is
// first asked for them (it remembers a missing picture as empty).
inline void provide(std::initializer_list<int> ids)
{
    namespace fs = std::filesystem;
    for (int id : ids) {
        const fs::path from = fs::path(kittest::builtResources()) / fileName(id);
        const fs::path to = fs::path(tktest::cacheResources()) / fileName(id);
        ASSERT_TRUE(fs::exists(from)) << from;
        if (!fs::exists(to))
            fs::copy_file(from, to);
    }
}

// The PNG of an id as Cairo reads it; the caller destroys it.
inline cairo_surface_t* cairoPicture(int id)
{
    const std::string path = kittest::builtResources() + "/" + fileName(id);
    return cairo_image_surface_create_from_png(path.c_str());
}

// Paints the part of `picture` starting at its top-left corner into the rectangle.
inline void paintPart(kit::DrawContext& reference, cairo_surface_t* picture, const kit::Rect& dest)
{
    cairo_t* cr = reference.cairo();
    cairo_save(cr);
    cairo_rectangle(cr, dest.left, dest.top, dest.width(), dest.height());
    cairo_clip(cr);
    cairo_set_source_surface(cr, picture, dest.left, dest.top);
    cairo_paint(cr);
    cairo_restore(cr);
}

// Colours equal within `tolerance` per channel (anti-aliasing may round differently).
inline bool closeColor(const kit::Color& a, const kit::Color& b, int tolerance = 2)
{
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance && std::abs(a.alpha - b.alpha) <= tolerance;
}

inline std::string describe(const kit::Color& c)
{
    return std::to_string(c.red) + "/" + std::to_string(c.green) + "/" + std::to_string(c.blue) + "/" +
           std::to_string(c.alpha);
}

} // namespace manifestpics

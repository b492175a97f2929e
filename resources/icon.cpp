// The program icon "Veltra": a camera aperture over a grey ramp, drawn in
// code as 32 x 32 RGB pixels.
//
// The background runs from black at the left to white at the right (the grey
// levels the program works on); a round aperture of six blades sits in the
// middle, its opening tinted with the three colour planes.
#include <cmath>

#include "resources/resources.h"

namespace {

constexpr int kSize = 32;

uint32_t rgb(int r, int g, int b) {
    return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

// Colour of the pixel whose centre is at (x, y), measured from the icon's
// centre in pixels.
uint32_t aperture_pixel(double x, double y, int column) {
    const double pi = 3.14159265358979323846;
    const double radius = std::sqrt(x * x + y * y);
    const int ramp = column * 255 / (kSize - 1);
    if (radius > 14.5) return rgb(ramp, ramp, ramp);  // grey ramp around the lens
    if (radius > 13.0) return rgb(24, 24, 32);        // lens barrel
    if (radius < 4.5) {                               // the opening, one third per plane
        double angle = std::atan2(y, x) + pi;         // 0 .. 2 pi
        int third = static_cast<int>(angle / (2.0 * pi / 3.0)) % 3;
        int light = static_cast<int>(255.0 - radius * 20.0);
        if (third == 0) return rgb(light, 40, 40);
        if (third == 1) return rgb(40, light, 40);
        return rgb(40, 40, light);
    }
    // Six blades: the shade steps with the angle, and each blade edge is
    // swept a little with the radius so the blades look curved.
    double angle = std::atan2(y, x) + pi + radius * 0.08;
    int blade = static_cast<int>(angle / (pi / 3.0)) % 6;
    int shade = 70 + blade * 18;
    return rgb(shade, shade, shade + 10);
}

}  // namespace

ResourceTable::Icon veltra_icon() {
    ResourceTable::Icon icon;
    icon.name = "Veltra";
    icon.size = kSize;
    icon.pixels.resize(kSize * kSize);
    const double centre = (kSize - 1) / 2.0;
    for (int row = 0; row < kSize; ++row)
        for (int col = 0; col < kSize; ++col)
            icon.pixels[row * kSize + col] = aperture_pixel(col - centre, row - centre, col);
    return icon;
}

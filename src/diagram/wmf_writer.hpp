// A Windows metafile (WMF, placeable, with the Aldus header) written as a
// paint device: a QPainter draws on it and its engine turns every figure into
// the metafile's records (pens, brushes and fonts as objects, rectangles,
// ellipses, polygons, polylines, lines, text and device-independent
// bitmaps). Curves and rounded shapes go as polygons. Coordinates are device
// pixels of the picture, 96 to the inch; a picture is at most 32,000 pixels a
// side, as the metafile keeps 16-bit coordinates.
#pragma once

#include <QPaintDevice>
#include <cstdint>
#include <memory>
#include <string>

namespace vor {

class TcWmfPaintEngine;

class TcWmfPaintDevice : public QPaintDevice {
public:
    //! A picture of aWidth x aHeight pixels; beyond 32,000 a side it is
    //! refused with a user error.
    TcWmfPaintDevice(int32_t aWidth, int32_t aHeight);
    ~TcWmfPaintDevice() override;
    TcWmfPaintDevice(const TcWmfPaintDevice&) = delete;
    TcWmfPaintDevice& operator=(const TcWmfPaintDevice&) = delete;

    QPaintEngine* paintEngine() const override;
    //! The file's bytes: the placeable header, the metafile header, the
    //! records and the end record. Call after the painter has ended.
    std::string Bytes() const;
    //! Writes Bytes(); raises a user error when the file cannot be written.
    void SaveToFile(const std::string& aFileName) const;
    //! The number of records drawn so far (end record and header records not counted).
    size_t RecordCount() const;

protected:
    int metric(PaintDeviceMetric aMetric) const override;

private:
    int32_t fWidth, fHeight;
    std::unique_ptr<TcWmfPaintEngine> fEngine;
};

} // namespace vor

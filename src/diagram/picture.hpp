// Drawing a whole diagram outside its scroll box: every printable element in
// component order on one painter, with the diagram's PaintOnExternal state
// set so each element's coordinates become absolute (connectors are left
// out, as on prints). Used for PNG pictures and by the developer tool.
#pragma once

#include <QImage>
#include <string>

#include "diagram/diagram_types.hpp"

class QPainter;

namespace vor {

class TcdDiagram;

//! Paints the printable elements; aOrigin (internal units) lands at the painter's (0, 0).
void PaintDiagramExternal(TcdDiagram& aDiagram, QPainter& aPainter, QPoint aOrigin);
//! A picture of the used area of the diagram at its current scale, with a
//! margin of aMargin device pixels, on a white background.
QImage DiagramToImage(TcdDiagram& aDiagram, int32_t aMargin = 10);
//! Writes the picture as PNG; raises an error when the file cannot be written.
void SaveDiagramPng(TcdDiagram& aDiagram, const std::string& aFileName, int32_t aMargin = 10);

} // namespace vor

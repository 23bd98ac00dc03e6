// Native Clipper 6.4.2 on the polygon pairs of the browser geometry bench:
// for every pair a union, an intersection and a difference, each with the
// steps the browser side takes around Clipper (rounding to integers at the
// same scale, outer rings turned positive, non-zero fill, result tree back to
// doubles). Prints the median time of the rounds and a count of the result
// rings and vertices, which must equal the browser's.
//
//   tavrin-clipper-bench PAIRS.json [--rounds N]
//
// PAIRS.json: [[A, B], ...], each polygon a list of rings, each ring a list of [x, y].
#include <clipper.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;
using Pair = std::pair<double, double>;
using Ring = std::vector<Pair>;
using Polygon = std::vector<Ring>;
using MultiPolygon = std::vector<Polygon>;

constexpr double kScale = 4096;  // the paint Booleans' base scale

// Math.round: halves go up, also for negative values.
ClipperLib::cInt js_round(double value) { return static_cast<ClipperLib::cInt>(std::floor(value + 0.5)); }

ClipperLib::Path to_int_path(const Ring& ring) {
  std::size_t count = ring.size();
  if (count > 1 && ring.front() == ring.back()) --count;  // the closing copy of the first point
  ClipperLib::Path path;
  path.reserve(count);
  for (std::size_t i = 0; i < count; ++i) path.emplace_back(js_round(ring[i].first * kScale), js_round(ring[i].second * kScale));
  return path;
}

Ring back(const ClipperLib::Path& path) {
  Ring ring;
  ring.reserve(path.size() + 1);
  for (const auto& point : path) ring.emplace_back(point.X / kScale, point.Y / kScale);
  if (!ring.empty()) ring.push_back(ring.front());
  return ring;
}

void tree_to_polygons(const ClipperLib::PolyNode& node, MultiPolygon& out) {
  for (const ClipperLib::PolyNode* outer : node.Childs) {
    Polygon polygon{back(outer->Contour)};
    for (const ClipperLib::PolyNode* hole : outer->Childs) polygon.push_back(back(hole->Contour));
    out.push_back(std::move(polygon));
    for (const ClipperLib::PolyNode* hole : outer->Childs) tree_to_polygons(*hole, out);
  }
}

enum class Operation { Union, Intersection, Difference };

MultiPolygon paint_boolean(Operation op, const Polygon& subject, const Polygon& clip) {
  ClipperLib::Clipper clipper;
  auto add = [&](const Polygon& polygon, ClipperLib::PolyType type) {
    for (std::size_t index = 0; index < polygon.size(); ++index) {
      ClipperLib::Path path = to_int_path(polygon[index]);
      if (path.size() < 3) continue;
      bool positive = ClipperLib::Orientation(path);
      if (index == 0 ? !positive : ClipperLib::Area(path) >= 0) ClipperLib::ReversePath(path);
      if (!clipper.AddPath(path, type, true)) throw std::runtime_error("Paint contour collapses at the supported precision.");
    }
  };
  add(subject, ClipperLib::ptSubject);
  add(clip, op == Operation::Union ? ClipperLib::ptSubject : ClipperLib::ptClip);
  ClipperLib::ClipType type = op == Operation::Union          ? ClipperLib::ctUnion
                              : op == Operation::Difference   ? ClipperLib::ctDifference
                                                              : ClipperLib::ctIntersection;
  ClipperLib::PolyTree tree;
  if (!clipper.Execute(type, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero)) {
    throw std::runtime_error("Unable to resolve paint contours.");
  }
  MultiPolygon result;
  tree_to_polygons(tree, result);
  return result;
}

Polygon polygon_from_json(const Json& value) {
  Polygon polygon;
  for (const auto& ring : value) {
    Ring out;
    out.reserve(ring.size());
    for (const auto& point : ring) out.emplace_back(point.at(0).get<double>(), point.at(1).get<double>());
    polygon.push_back(std::move(out));
  }
  return polygon;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: tavrin-clipper-bench PAIRS.json [--rounds N]\n";
    return 2;
  }
  int rounds = 7;
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "tavrin-clipper-bench: cannot read " << argv[1] << "\n";
    return 1;
  }
  Json input = Json::parse(in);
  std::vector<std::pair<Polygon, Polygon>> pairs;
  for (const auto& pair : input) pairs.emplace_back(polygon_from_json(pair.at(0)), polygon_from_json(pair.at(1)));

  // Untimed pass: the counts that must match the browser's.
  long long rings = 0, vertices = 0;
  for (const auto& [a, b] : pairs) {
    for (Operation op : {Operation::Union, Operation::Intersection, Operation::Difference}) {
      for (const auto& polygon : paint_boolean(op, a, b)) {
        rings += static_cast<long long>(polygon.size());
        for (const auto& ring : polygon) vertices += static_cast<long long>(ring.size());
      }
    }
  }

  std::vector<double> times;
  std::size_t sink = 0;  // keeps the results observable
  for (int round = 0; round < rounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    for (const auto& [a, b] : pairs) {
      sink += paint_boolean(Operation::Union, a, b).size();
      sink += paint_boolean(Operation::Intersection, a, b).size();
      sink += paint_boolean(Operation::Difference, a, b).size();
    }
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  Json report = {{"clipper", "native 6.4.2 (libpolyclipping)"},
                 {"pairs", pairs.size()},
                 {"booleanOperations", pairs.size() * 3},
                 {"rounds", rounds},
                 {"booleansMs", sorted[sorted.size() / 2]},
                 {"roundsMs", times},
                 {"resultRings", rings},
                 {"resultVertices", vertices},
                 {"sink", sink}};
  std::cout << report.dump(2) << std::endl;
  return 0;
}

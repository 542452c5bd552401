// Speed of the plot commands and the tracer at 596 x 500, each printed with
// its floor from the same run: one clearing of the surface for the commands,
// one evaluation of the function per pixel centre for the tracer. Ratios
// matter here, not absolute times.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "mainform.h"
#include "provenance.h"
#include "plot/implicit_tracer.h"
#include "raster/canvas.h"
#include "raster/pango_text.h"

namespace {

using plot::Square;
constexpr int kW = 596, kH = 500;

struct FormAtDesignSize {
    FormAtDesignSize() {
        JPEGExampleForm = &form;
        form.Image1->SetBounds({0, 0, kW, kH});
        form.Button1Click(nullptr);  // makes the surface and the font once
    }
    ~FormAtDesignSize() { JPEGExampleForm = nullptr; }
    TJPEGExampleForm form;
};

// The clearing both commands start with.
void Clear(raster::Canvas& canvas) {
    canvas.SetBrushColor(raster::kWhite);
    canvas.FillRect(1, 1, kW, kH);
}

void Floor_ClearSurface(benchmark::State& state) {
    FormAtDesignSize f;
    raster::Canvas& canvas = f.form.Image1->Surface();
    for (auto _ : state) {
        Clear(canvas);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(Floor_ClearSurface);

void PlotExp(benchmark::State& state) {
    FormAtDesignSize f;
    for (auto _ : state) f.form.Button2Click(nullptr);
}
BENCHMARK(PlotExp);

// "Plot_Imp" without its trace: clearing, black axes, labels.
void PlotImpFrameOnly(benchmark::State& state) {
    FormAtDesignSize f;
    raster::Canvas& canvas = f.form.Image1->Surface();
    for (auto _ : state) {
        Clear(canvas);
        canvas.SetPenColor(raster::kBlack);
        PLOTAEIXOS();
        canvas.SetPenColor(raster::kBlue);
    }
}
BENCHMARK(PlotImpFrameOnly);

void PlotImpWithTrace(benchmark::State& state) {
    FormAtDesignSize f;
    for (auto _ : state) f.form.Button1Click(nullptr);
}
BENCHMARK(PlotImpWithTrace);

void TextOutSeventeenLabels(benchmark::State& state) {
    raster::Canvas canvas(kW, kH, raster::kWhite, raster::MakePangoTextRenderer("Sans 10"));
    std::vector<std::string> labels{"0"};  // as the axes give them
    for (int n = 1; n <= 4; ++n) {
        const std::string positive = std::to_string(n), negative = "-" + positive;
        labels.insert(labels.end(), {positive, negative, negative, positive});
    }
    for (auto _ : state) {
        int i = 0;
        for (const std::string& label : labels) canvas.TextOut(20 + 30 * (i % 17), 20 + 20 * (i % 5), label), ++i;
    }
}
BENCHMARK(TextOutSeventeenLabels);

void LinePrimitive(benchmark::State& state) {
    raster::Canvas canvas(kW, kH, raster::kWhite);
    int i = 0;
    for (auto _ : state) {
        canvas.Line(i % kW, 0, kW - 1 - i % kW, kH - 1);  // about 500 pixels each
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LinePrimitive);

// The curves, as function objects the compiler can inline, as "Plot_Imp"'s F is.
struct CircleF {
    double operator()(double x, double y) const { return x * x + y * y - 4; }
};
struct CircleSquaredF {
    double operator()(double x, double y) const { return std::pow(x * x + y * y - 4, 2); }
};
struct CircleAbsoluteF {
    double operator()(double x, double y) const { return std::fabs(x * x + y * y - 4); }
};
struct OvalsF {  // 512 ovals smaller than a pixel
    double operator()(double x, double y) const { return std::sin(10 * x) * std::sin(10 * y) - 0.999; }
};
struct DenseTangentF {  // a root and a pole every 5 pixels
    double operator()(double x, double) const { return std::tan(35.6 * x); }
};
struct StaircaseF {  // a jump every 3 pixels
    double operator()(double x, double y) const { return y - std::floor(20 * x) / 20; }
};
struct RipplesF {  // dips everywhere, no zero
    double operator()(double x, double y) const { return 1.0001 + std::sin(60 * x) * std::sin(60 * y); }
};
struct DenseRingsF {  // rings closer than a pixel towards the edges
    double operator()(double x, double y) const { return std::sin(40 * (x * x + y * y)); }
};
struct DenseGridF {  // a zero line every 1.1 pixels both ways at 596 x 500
    double operator()(double x, double y) const {
        return std::sin(M_PI * 59 / 1.1 * x) * std::sin(M_PI * 50 / 1.1 * y);
    }
};

// One evaluation per pixel centre (with the tracer's one-pixel margin) in
// the plainest loop, each row into one buffer of a row: the least any
// tracer that looks at every pixel must do.
// The pixel centres' coordinates with the tracer's margin, and one row for
// the floor's values.
struct Centres {
    Centres(int width, int height) : row(static_cast<std::size_t>(width) + 2) {
        const plot::Frame frame{width, height};
        for (int c = -1; c <= width; ++c) xs.push_back(frame.PixelToX(c));
        for (int r = -1; r <= height; ++r) ys.push_back(frame.PixelToY(r));
    }
    std::vector<double> xs, ys, row;
};

template <typename F>
void EvaluateEveryPixel(const F& f, Centres& centres) {
    for (const double y : centres.ys) {
        for (std::size_t c = 0; c < centres.xs.size(); ++c) centres.row[c] = f(centres.xs[c], y);
        benchmark::DoNotOptimize(centres.row.data());
        benchmark::ClobberMemory();
    }
}

using Clock = std::chrono::steady_clock;
double Milliseconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double Median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// The trace as "Plot_Imp" runs it, onto a canvas, against the inline floor
// in turn, so that both meet the same machine: on a shared machine the
// median of these paired ratios moves far less than the ratio of two
// medians taken a second apart. The same floor through std::function is
// printed beside it: the old floor, mostly the cost of the calls.
template <typename F>
void TraceOverFloor(benchmark::State& state, F f, int width, int height) {
    const plot::Frame frame{width, height};
    Centres centres(width, height);
    const std::function<double(double, double)> erased = f;
    raster::Canvas canvas(width, height, raster::kWhite);
    std::vector<double> trace_ms, floor_ms, erased_ms, ratios;
    plot::TraceStats stats;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        EvaluateEveryPixel(f, centres);
        const auto t1 = Clock::now();
        stats = plot::TraceImplicitCurve(f, frame, canvas);
        benchmark::DoNotOptimize(canvas.Pixels());
        const auto t2 = Clock::now();
        EvaluateEveryPixel(erased, centres);
        const auto t3 = Clock::now();
        floor_ms.push_back(Milliseconds(t0, t1)), trace_ms.push_back(Milliseconds(t1, t2));
        erased_ms.push_back(Milliseconds(t2, t3));
        ratios.push_back(trace_ms.back() / floor_ms.back());
    }
    state.counters["trace_ms"] = Median(trace_ms);
    state.counters["floor_ms"] = Median(floor_ms);
    state.counters["trace_over_floor"] = Median(ratios);
    state.counters["std_function_floor_ms"] = Median(erased_ms);
    state.counters["evals_per_pixel"] = double(stats.evaluations) / (double(width) * height);
}

// The trace over open cells (f written for intervals, as "Plot_Imp" traces
// it) against the same f traced over every sample, and both against the
// inline floor, in turn as above.
template <typename F>
void CellsOverEverySample(benchmark::State& state, F f, int width, int height) {
    const plot::Frame frame{width, height};
    Centres centres(width, height);
    const auto plain = [&](double x, double y) { return f(x, y); };
    raster::Canvas canvas(width, height, raster::kWhite);
    std::vector<double> cells_ms, every_ms, floor_ms, over_every, over_floor;
    plot::TraceStats stats;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        EvaluateEveryPixel(plain, centres);
        const auto t1 = Clock::now();
        stats = plot::TraceImplicitCurve(plot::WithIntervals(f), frame, canvas);
        benchmark::DoNotOptimize(canvas.Pixels());
        const auto t2 = Clock::now();
        plot::TraceImplicitCurve(plain, frame, canvas);
        benchmark::DoNotOptimize(canvas.Pixels());
        const auto t3 = Clock::now();
        floor_ms.push_back(Milliseconds(t0, t1)), cells_ms.push_back(Milliseconds(t1, t2));
        every_ms.push_back(Milliseconds(t2, t3));
        over_every.push_back(cells_ms.back() / every_ms.back());
        over_floor.push_back(cells_ms.back() / floor_ms.back());
    }
    state.counters["cells_ms"] = Median(cells_ms);
    state.counters["every_ms"] = Median(every_ms);
    state.counters["floor_ms"] = Median(floor_ms);
    state.counters["cells_over_every"] = Median(over_every);
    state.counters["cells_over_floor"] = Median(over_floor);
    state.counters["samples_share"] = double(stats.samples) / (double(width + 2) * (height + 2));
}

template <typename F>
void Register(const char* name, F f, int width, int height) {
    benchmark::RegisterBenchmark((std::string("TraceOverFloor/") + name).c_str(),
                                 [=](benchmark::State& state) { TraceOverFloor(state, f, width, height); });
}

template <typename F>
void RegisterCells(const std::string& name, F f, int width, int height) {
    benchmark::RegisterBenchmark(("CellsOverEverySample/" + name).c_str(),
                                 [=](benchmark::State& state) { CellsOverEverySample(state, f, width, height); });
}

const bool kTracesRegistered = [] {
    Register("circle_596x500", CircleF{}, 596, 500);
    Register("circle_1920x1080", CircleF{}, 1920, 1080);
    Register("circle_4000x3000", CircleF{}, 4000, 3000);
    Register("circle_squared", CircleSquaredF{}, 596, 500);
    Register("circle_absolute", CircleAbsoluteF{}, 596, 500);
    Register("ovals", OvalsF{}, 596, 500);
    Register("dense_tangent", DenseTangentF{}, 596, 500);
    Register("staircase", StaircaseF{}, 596, 500);
    Register("ripples_without_zero", RipplesF{}, 596, 500);
    Register("dense_rings", DenseRingsF{}, 596, 500);
    Register("dense_grid", DenseGridF{}, 596, 500);
    const auto circle = [](auto x, auto y) { return x * x + y * y - 4; };
    const auto lemniscate = [](auto x, auto y) { return Square(x * x + y * y) - 4 * (x * x - y * y); };
    const auto two_circles = [](auto x, auto y) {
        return ((x - 1) * (x - 1) + y * y - 4) * ((x + 1) * (x + 1) + y * y - 4);
    };
    const auto touching = [](auto x, auto y) { return Square(x * x + y * y - 4); };
    for (const auto& [width, height] : {std::pair{596, 500}, {1920, 1080}, {3000, 3000}, {8000, 8000}}) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        RegisterCells("circle_" + size, circle, width, height);
        RegisterCells("lemniscate_" + size, lemniscate, width, height);
        RegisterCells("two_circles_" + size, two_circles, width, height);
        RegisterCells("touching_" + size, touching, width, height);
    }
    return true;
}();

}  // namespace

int main(int argc, char** argv) {
    bench::PrintProvenance(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

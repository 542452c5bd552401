// Speed of the plot commands and the tracer at 596 x 500, each printed with
// its floor from the same run: one clearing of the surface for the commands,
// one evaluation of the function per pixel centre for the tracer. Ratios
// matter here, not absolute times.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "mainform.h"
#include "plot/implicit_tracer.h"
#include "raster/canvas.h"
#include "raster/pango_text.h"

namespace {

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
    raster::Canvas& canvas = f.form.Image1->Canvas();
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
    raster::Canvas& canvas = f.form.Image1->Canvas();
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
    const char* labels[] = {"0", "1", "-1", "-1", "1", "2", "-2", "-2", "2", "3", "-3", "-3", "3", "4", "-4", "-4", "4"};
    for (auto _ : state) {
        int i = 0;
        for (const char* label : labels) canvas.TextOut(20 + 30 * (i % 17), 20 + 20 * (i % 5), label), ++i;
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

using Curve = double (*)(double, double);

double Circle(double x, double y) { return x * x + y * y - 4; }
double Ovals(double x, double y) { return std::sin(10 * x) * std::sin(10 * y) - 0.999; }
double DenseTangent(double x, double) { return std::tan(35.6 * x); }
double CircleSquared(double x, double y) { return std::pow(x * x + y * y - 4, 2); }

// The floor for a curve: one evaluation per pixel centre (with the tracer's
// one-pixel margin), through the same function object the tracer is given,
// in the plainest loop. Each row's values go to one buffer of a row, as the
// tracer keeps only three rows: a 2.4 MB grid would add memory traffic that
// makes the floor itself swing by 15% with the state of the caches.
class FloorPass {
public:
    FloorPass() {
        const plot::Frame frame{kW, kH};
        for (int c = -1; c <= kW; ++c) xs_.push_back(frame.PixelToX(c));
        for (int r = -1; r <= kH; ++r) ys_.push_back(frame.PixelToY(r));
        row_.resize(xs_.size());
    }
    void operator()(const plot::ImplicitFunction& f) {
        double* out = row_.data();
        const double* xs = xs_.data();
        const std::size_t columns = xs_.size();
        for (const double y : ys_) {
            for (std::size_t c = 0; c < columns; ++c) out[c] = f(xs[c], y);
            benchmark::DoNotOptimize(out);
            benchmark::ClobberMemory();
        }
    }

private:
    std::vector<double> xs_, ys_, row_;
};

// The trace as "Plot_Imp" runs it: onto a canvas, with a workspace kept
// between traces.
class TracePass {
public:
    plot::TraceStats operator()(const plot::ImplicitFunction& f) {
        const plot::TraceStats stats = plot::TraceImplicitCurve(f, plot::Frame{kW, kH}, canvas_, workspace_);
        benchmark::DoNotOptimize(canvas_.Pixels());
        return stats;
    }

private:
    raster::Canvas canvas_{kW, kH, raster::kWhite};
    plot::TraceWorkspace workspace_;
};

void Floor_OneEvaluationPerPixel(benchmark::State& state, Curve curve) {
    const plot::ImplicitFunction f = curve;
    FloorPass floor;
    for (auto _ : state) floor(f);
}

void Trace(benchmark::State& state, Curve curve) {
    const plot::ImplicitFunction f = curve;
    TracePass trace;
    plot::TraceStats stats;
    for (auto _ : state) stats = trace(f);
    state.counters["evals_per_pixel"] = double(stats.evaluations) / ((kW + 2.0) * (kH + 2.0));
    state.counters["pixels"] = double(stats.pixels);
}

// The floor and the trace in turn, so that both meet the same machine: on a
// shared machine the median of these paired ratios moves far less than the
// ratio of two medians taken a second apart.
void TraceOverFloor(benchmark::State& state, Curve curve) {
    using Clock = std::chrono::steady_clock;
    const plot::ImplicitFunction f = curve;
    FloorPass floor;
    TracePass trace;
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto start = Clock::now();
        floor(f);
        const auto middle = Clock::now();
        trace(f);
        const auto end = Clock::now();
        ratios.push_back(std::chrono::duration<double>(end - middle) / std::chrono::duration<double>(middle - start));
    }
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    state.counters["trace_over_floor"] = ratios[ratios.size() / 2];
}

BENCHMARK_CAPTURE(Floor_OneEvaluationPerPixel, circle, Circle);
BENCHMARK_CAPTURE(Trace, circle, Circle);
BENCHMARK_CAPTURE(Floor_OneEvaluationPerPixel, circle_squared, CircleSquared);
BENCHMARK_CAPTURE(Trace, circle_squared, CircleSquared);
BENCHMARK_CAPTURE(Floor_OneEvaluationPerPixel, ovals, Ovals);
BENCHMARK_CAPTURE(Trace, ovals, Ovals);
BENCHMARK_CAPTURE(Floor_OneEvaluationPerPixel, dense_tangent, DenseTangent);
BENCHMARK_CAPTURE(Trace, dense_tangent, DenseTangent);
BENCHMARK_CAPTURE(TraceOverFloor, circle, Circle);
BENCHMARK_CAPTURE(TraceOverFloor, circle_squared, CircleSquared);
BENCHMARK_CAPTURE(TraceOverFloor, ovals, Ovals);
BENCHMARK_CAPTURE(TraceOverFloor, dense_tangent, DenseTangent);

}  // namespace

BENCHMARK_MAIN();

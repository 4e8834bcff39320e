"""The peers of bench_quality: the same cases denoised by PyWavelets and
scikit-image, with the noise level estimated as each library does.

    /usr/bin/python3 bench/quality/peers.py OUT_DIR

reads OUT_DIR/cases.tsv and OUT_DIR/cases/<id>.txt (noisy, clean) that
bench_quality wrote and writes OUT_DIR/peers.tsv (id, method, rmse) and
OUT_DIR/peers-sigma.tsv (id, estimator, value). Every peer uses db4, the
filter of order 4 that the tool's methods use in the benchmark. Exits with
status 3 when PyWavelets or scikit-image is missing (Debian: python3-pywt,
python3-skimage), so that the caller can skip the peers.
"""
import math
import sys

try:
    import numpy as np
    import pywt
    from skimage.restoration import cycle_spin, denoise_wavelet, estimate_sigma
except ImportError as error:
    print(f"peers.py: {error}; the peers are skipped", file=sys.stderr)
    sys.exit(3)

WAVELET = "db4"
SHIFTS = 16  # cycle spinning over shifts 0 .. 15, as the issue measured


def mad_sigma(x):
    """PyWavelets' usual estimate: MAD of the finest details / 0.6745."""
    detail = pywt.dwt(x, WAVELET, mode="periodization")[1]
    return np.median(np.abs(detail)) / 0.6744897501960817


def pywt_universal(x, sigma, mode):
    """VisuShrink with PyWavelets: periodic transform to its deepest level,
    sigma * sqrt(2 ln n) on every detail, approximations kept."""
    level = pywt.dwt_max_level(len(x), pywt.Wavelet(WAVELET).dec_len)
    coeffs = pywt.wavedec(x, WAVELET, mode="periodization", level=level)
    threshold = sigma * math.sqrt(2 * math.log(len(x)))
    coeffs[1:] = [pywt.threshold(c, threshold, mode=mode) for c in coeffs[1:]]
    return pywt.waverec(coeffs, WAVELET, mode="periodization")[: len(x)]


def spun(function, x):
    """Cycle spinning of a 1-D denoiser: shifts 0 .. SHIFTS-1, averaged."""
    total = np.zeros_like(x)
    for s in range(SHIFTS):
        total += np.roll(function(np.roll(x, -s)), s)
    return total / SHIFTS


def main():
    out_dir = sys.argv[1]
    cases = [line.split("\t") for line in open(f"{out_dir}/cases.tsv").read().splitlines() if line]
    with open(f"{out_dir}/peers.tsv", "w") as peers, open(f"{out_dir}/peers-sigma.tsv", "w") as sigmas:
        for case_id, _family, _signal, _n, _sigma in cases:
            data = np.loadtxt(f"{out_dir}/cases/{case_id}.txt")
            x, clean = data[:, 0], data[:, 1]
            sigma = mad_sigma(x)
            print(f"{case_id}\tpywt-mad\t{sigma!r}", file=sigmas)
            print(f"{case_id}\tskimage-estimate_sigma\t{float(estimate_sigma(x))!r}", file=sigmas)
            bayes = dict(wavelet=WAVELET, method="BayesShrink", mode="soft", rescale_sigma=True)
            visu = dict(wavelet=WAVELET, method="VisuShrink", mode="soft", rescale_sigma=True)
            results = {
                "pywt-hard": pywt_universal(x, sigma, "hard"),
                "pywt-soft": pywt_universal(x, sigma, "soft"),
                "pywt-hard-16-shifts": spun(lambda y: pywt_universal(y, mad_sigma(y), "hard"), x),
                "skimage-bayes": denoise_wavelet(x, **bayes),
                "skimage-visu": denoise_wavelet(x, **visu),
                "skimage-bayes-16-shifts": cycle_spin(x, denoise_wavelet, max_shifts=SHIFTS - 1,
                                                      func_kw=bayes, num_workers=1),
            }
            for name, y in results.items():
                rmse = math.sqrt(float(np.mean((np.asarray(y)[: len(x)] - clean) ** 2)))
                print(f"{case_id}\t{name}\t{rmse!r}", file=peers)


if __name__ == "__main__":
    main()

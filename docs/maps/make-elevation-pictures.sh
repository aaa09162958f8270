#!/usr/bin/env bash
# Remakes the pictures of README's "From elevation data": two public-domain
# elevation models that Debian's python-matplotlib-data ships (in
# /usr/share/matplotlib/mpl-data/sample_data), written as GeoTIFFs with GDAL's
# Python module, made into maps by corvanta-mkmap with the sea level in metres,
# and what corvanta shows of them: the whole world, the map view (--preview)
# and a pilot view.
# Usage: bash docs/maps/make-elevation-pictures.sh [BUILD_DIR]   (default: build)
# Needs: python3-gdal, python3-matplotlib (for its data), gdal-bin, imagemagick.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
data=/usr/share/matplotlib/mpl-data/sample_data
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The models as GeoTIFFs in metres. Jacksboro: USGS 1/3 arc-second DEM of the
# Jacksboro fault, Tennessee, 16-bit, rows north to south. Topobathy: ETOPO
# heights and depths off the coast of British Columbia and Washington, 32-bit
# float, whose rows run south to north: flipped so that north is up.
/usr/bin/python3 - "$data" <<'PY'
import sys
import numpy as np
from osgeo import gdal, osr
data = sys.argv[1]
gdal.UseExceptions()
def write(name, heights, gdal_type, west, north, dx, dy):
    rows, cols = heights.shape
    d = gdal.GetDriverByName("GTiff").Create(name, cols, rows, 1, gdal_type)
    d.SetGeoTransform((west, dx, 0, north, 0, -dy))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    d.SetProjection(srs.ExportToWkt())
    band = d.GetRasterBand(1)
    band.SetUnitType("m")
    band.WriteArray(heights)
    d = None
j = np.load(f"{data}/jacksboro_fault_dem.npz")
write("jacksboro.tif", j["elevation"], gdal.GDT_Int16, float(j["xmin"]), float(j["ymin"]),
      float(j["dx"]), float(j["dy"]))
t = np.load(f"{data}/topobathy.npz")
lon, lat = t["longitude"], t["latitude"]
write("topobathy.tif", np.flipud(t["topo"]).astype(np.float32), gdal.GDT_Float32,
      float(lon[0]) - 360, float(lat[-1]), float(lon[1] - lon[0]), float(lat[1] - lat[0]))
PY

# The sources as grey pictures (lowest black, highest white), four times their size.
for dem in jacksboro topobathy; do
  gdal_translate -q -of PNG -ot Byte -scale -outsize 400% 400% -r near "$dem.tif" "$dem-grey.png"
  convert "$dem-grey.png" -define png:exclude-chunks=date,time "$here/$dem-source.png"
done

# The maps. Jacksboro lies 236..1076 m above the sea: --sea-level 0 is refused
# (no lake level can lie below all the ground), so its valleys are flooded to
# 400 m instead, on its centre square with the seams blended. Topobathy with its
# coast where the data puts it, stretched to the square.
{
  echo "\$ corvanta-mkmap jacksboro.tif jacksboro.pcx --sea-level 0"
  "$build/corvanta-mkmap" jacksboro.tif jacksboro.pcx --sea-level 0 2>&1 || echo "(exit code $?)"
  echo "\$ corvanta-mkmap jacksboro.tif jacksboro.pcx --fit crop --sea-level 400 --seamless 24 --preview jacksboro-map-view.png"
  "$build/corvanta-mkmap" jacksboro.tif jacksboro.pcx --fit crop --sea-level 400 --seamless 24 \
    --preview jacksboro-map-view.png 2>&1
  echo "\$ corvanta-mkmap topobathy.tif topobathy.pcx --sea-level 0 --seamless 16 --preview topobathy-map-view.png"
  "$build/corvanta-mkmap" topobathy.tif topobathy.pcx --sea-level 0 --seamless 16 \
    --preview topobathy-map-view.png 2>&1
} | tee "$here/elevation-output.txt"

# The whole world (its shading through the map's palette, turned the map view's
# way), the map views, and the pilot's view after 400 frames of the autopilot.
for dem in jacksboro topobathy; do
  "$build/corvanta-render" --map "$dem.pcx" --seed 0 --time 0 --frames 1 --dump-maps "$dem-dump" >/dev/null
  convert "$dem-dump/shading.png" -transpose -define png:exclude-chunks=date,time "$here/$dem-world.png"
  convert "$dem-map-view.png" -define png:exclude-chunks=date,time "$here/$dem-map-view.png"
  "$build/corvanta-render" --map "$dem.pcx" --seed 0 --time 0 --frames 400 --scale 2 \
    --png "$here/$dem-pilot.png" >/dev/null
done
echo "written in $here: {jacksboro,topobathy}-{source,world,map-view,pilot}.png, elevation-output.txt"

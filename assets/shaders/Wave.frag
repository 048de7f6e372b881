// A waving sprite or UI image: its picture ripples along x and y. _OffsetX/_OffsetY are the wave
// frequencies, _DistanceX/_DistanceY the amplitudes (fractions of the picture), _WaveTimeX/_WaveTimeY
// the phases (0..6.28); _Alpha is transparency (0 = opaque).
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;  // texture coordinates moved by sub-pixel amounts, and the noise, need it
#else
precision mediump float;
#endif
varying vec2 v_uv;
varying vec4 v_color;
uniform sampler2D _MainTex;
uniform float _Alpha;
uniform float _OffsetX;
uniform float _OffsetY;
uniform float _DistanceX;
uniform float _DistanceY;
uniform float _WaveTimeX;
uniform float _WaveTimeY;

void main() {
  vec2 uv = v_uv;
  uv.x += sin(uv.y * _OffsetX + _WaveTimeX) * _DistanceX;
  uv.y += sin(uv.x * _OffsetY + _WaveTimeY) * _DistanceY;
  vec4 c = texture2D(_MainTex, clamp(uv, vec2(0.0), vec2(1.0)));
  gl_FragColor = c * v_color * clamp(1.0 - _Alpha, 0.0, 1.0);
}

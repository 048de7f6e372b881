// Heat-wave distortion of the whole picture; _WaveIntensity is the strength in pixels-ish (32 by
// default, 0 = still), _TimeX drives the waves.
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;  // texture coordinates moved by sub-pixel amounts, and the noise, need it
#else
precision mediump float;
#endif
varying vec2 v_uv;
varying vec4 v_color;
uniform sampler2D _MainTex;
uniform float _TimeX;
uniform float _WaveIntensity;
uniform vec4 _ScreenResolution;

void main() {
  vec2 res = max(_ScreenResolution.xy, vec2(1.0));
  float amp = _WaveIntensity * 0.25;
  vec2 uv = v_uv;
  uv.x += sin(uv.y * 18.0 + _TimeX * 3.0) * amp / res.x;
  uv.y += cos(uv.x * 14.0 + _TimeX * 2.3) * amp / res.y;
  uv = clamp(uv, vec2(0.0), vec2(1.0));
  gl_FragColor = texture2D(_MainTex, uv) * v_color;
}

// Kernel names of the program "transform" that the launchers and the engine use, and the
// families that no code launches.
#pragma once

#include <string>
#include <vector>

namespace odtcl {

// Launched kernels: format, tone-curve and gain-mask kernels; light-up and AI recovery
// kernels; the HDR transform kernels of the AITM path.
inline const std::vector<std::string>& launchedKernels() {
  // The list is built once on the first call and kept for the whole process, so callers can hold
  // the returned reference.
  static const std::vector<std::string> names = {
      "odt_p010_to_rgbaf16", "odt_rgbaf16_to_p010", "odt_cvtm_gamma_p010",
      "odt_cvtm_sdr_rgbaf16_to_hdr_p010", "odt_aitm_hdr_to_sdr_p010", "odt_aitm_sdr_to_hdr_p010",
      "odt_aitm_sdr_to_hdr_rgbaf16", "odt_resize_bn_u16", "odt_resize_bn_rgbaf16_to_rgbu8",
      "odt_resize_bn_p010_y_plane", "odt_resize_bn_p010_uv_plane", "odt_hdr_p010_to_sdr_nv21",
      "odt_hdr_p010_to_sdr_nv21_cal_gainmap", "odt_calc_gainmask", "odt_sdr_p010_to_nv21_calc_mask",
      // light-up and AI recovery
      "odt_calc_sdr_plus", "odt_hdr_to_sdr_sdrplus_calmask", "odt_cat_sdr_sdrplus_mask_and_pad",
      "aihdrrecovery_get_offset_f32_buf", "aihdrrecovery_set_offset_f32_buf",
      "filter_guide_local_clacab_f32_c1_odt", "filter_guide_local_guide_f32_c1_odt",
      "odt_hdr_p010_to_sdr_new_calmask", "odt_cal_sdrplusnew_and_mask",
      // HDR transform
      "HDRtransform_P0102RGB_fp32_buf", "HDRtransform_rgb2Nv12_float_buf",
      "HDRtransform_calc_gainmask_p010_buf", "HDRtransform_resize_4kto1k_c3_fp32_buf",
      "HDRtransform_trans_mul_step1_float_buf", "HDRtransform_trans_mul_step2_float_buf",
      "HDRtransform_resize_fused_mul_float_c3_buffer",
      "HDRtransform_reflect_101_padding_rgb_float_buffer",
      "HDRtransform_boxfilter_common_c3_float_buffer", "HDRtransform_boxfilter_3x3_c3_float_buffer",
      "HDRtransform_gdf_mul1_c3_float_buf", "HDRtransform_gdf_mul2_c3_float_buf",
      "HDRtransform_gdf_mul4_float_c1_buf", "HDRtransform_gdf_mul5_float_c1_buf",
      "HDRtransform_bilinear3input_float_c1_buf", "HDRtransform_gdf_coef_c3_float_buf"};
  // The reference points to the static list, not a copy.
  return names;
}

// Channel reduction and patch merge families.
inline std::vector<std::string> unlaunchedFamilyKernels() {
  // The list is rebuilt on every call and returned by value.
  std::vector<std::string> names;
  // Four reduction names are made, such as "utils_ch_reduction_u8_buf".
  for (const char* t : {"u8", "u16", "fp16", "fp32"}) {
    names.push_back(std::string("utils_ch_reduction_") + t + "_buf");
  }
  // 4 types × 4 channel counts × 2 kinds give 32 names, ordered by type, then channel count, then
  // kind: "common_func_patch_merge_fp16_c1_buf", then "common_func_patch_merge_fp16_c1_img".
  for (const char* t : {"fp16", "u8", "fp32", "u16"}) {
    for (int n = 1; n <= 4; ++n) {
      for (const char* kind : {"buf", "img"}) {
        names.push_back(std::string("common_func_patch_merge_") + t + "_c" + std::to_string(n) +
                        "_" + kind);
      }
    }
  }
  // The result holds 36 names: the 4 reductions first, then the 32 patch merges.
  return names;
}

// The patch-wise AITM network kernels.
inline const std::vector<std::string>& unlaunchedNetworkKernels() {
  // This is a fixed list of network kernel names, built once like launchedKernels.
  static const std::vector<std::string> names = {
      "aitmc_normalize_rotate_pad_f32_img_buf",
      "aitmc_normalize_rotate_bilinear_pad_f32_img_buf",
      "aitmc_resize_bilinear_false_depad_rgb_fp32_buf",
      "aitmc_get_faceGuide_f16_c1_buf",
      "aitm_ccm_faceccm_f32_buf",
      "aitm_ccm_f32_buf",
      "aitmc_multipleCal_f16_c1_buf",
      "aitmc_downNet_split_u16_c3_buf",
      "aitmc_downNet_merge_f32_c1_buf",
      "aitmc_upNetSplit_u16_c1_buf",
      "aitmc_upNetmerge_f16_c1_buf",
      "aitmc_post_rotate_f16_img_buf",
      "aitmc_post_rotate_bilinear_gain_f16_img_buf",
      "aitmc_upNetmerge_and_post_rotate_f16_img_buf",
      "aitmc_upNetmerge_and_post_rotate_bilinear_gain_f16_img_buf",
      "aitm_read_mask_u8_f16_buf",
      "sunset_ccm_bps_gamma_rotate_f32_Img_buf",
      "aitmc_downsample_max_f32_img_buf"};
  // The names are returned by reference to the static list.
  return names;
}

}  // namespace odtcl
